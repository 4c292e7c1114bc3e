/*
 * Gives googletest readable output for the types these tests compare. The overloads are found by
 * argument-dependent lookup, so the QString one sits in the global namespace and the rest sit in
 * vorpin::profiles.
 */
#pragma once

#include "profiles/HeatCurve.h"
#include "profiles/ShareCode.h"

#include <QString>

#include <ostream>

// Readable failure messages for the types these tests compare.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vorpin::profiles {

inline void PrintTo(const CurvePoint& p, std::ostream* os) {
    *os << '(' << p.tempF << ", " << p.timeSecs << ')';
}

// Curve points are printed one after another with no separator.
inline void PrintTo(const SharedProfile& p, std::ostream* os) {
    *os << '{' << p.temperature << " F, " << p.holdTime << " s, mode " << p.modeIdx;
    if (p.customCurve) {
        *os << ", curve";
        for (const CurvePoint& point : *p.customCurve)
            PrintTo(point, os);
    }
    *os << '}';
}

inline void PrintTo(const DecodedProfile& d, std::ostream* os) {
    *os << "slot " << d.slot << ' ';
    PrintTo(d.profile, os);
}

} // namespace vorpin::profiles
