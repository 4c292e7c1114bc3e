#pragma once

#include "rig/RigEncoding.h"

#include <QList>

namespace vorpin::rig {

// One point of a custom heat curve: whole °F and whole seconds from the start of the session.
struct CurvePoint {
    int tempF = 0;
    int timeSecs = 0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

using Curve = QList<CurvePoint>;

inline constexpr int kMaxCurvePoints = 6;
inline constexpr int kMaxCurveSecs = 90;

// The curve as the rig can hold it: points below 250 °F dropped, then at most six kept.
inline Curve usableCurve(const Curve& curve) {
    Curve kept;
    for (const CurvePoint& point : curve) {
        if (kept.size() == kMaxCurvePoints)
            break;
        if (point.tempF >= kMinTempF)
            kept.append(point);
    }
    return kept;
}

} // namespace vorpin::rig
