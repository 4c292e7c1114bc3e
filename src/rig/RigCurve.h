#pragma once

#include "profiles/HeatCurve.h"

namespace vorpin::rig {

using profiles::Curve;
using profiles::CurvePoint;

// The curve as the rig can hold it: points below 250 °F dropped, then at most six kept.
inline Curve usableCurve(const Curve& curve) {
    Curve kept;
    for (const CurvePoint& point : curve) {
        if (kept.size() == profiles::CURVE_MAX_POINTS)
            break;
        if (point.tempF >= profiles::MIN_TEMP_F)
            kept.append(point);
    }
    return kept;
}

} // namespace vorpin::rig
