#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorpin::profiles {

// Nearest whole number, halves towards plus infinity (-2.5 gives -2), exactly as the page's
// Math.round; floor(x + 0.5) would be wrong for 0.49999999999999994.
inline double roundHalfUp(double x) {
    const double whole = std::floor(x);
    return x - whole >= 0.5 ? whole + 1 : whole;
}

// Rounds and clamps into [low, high]; NaN gives low. Safe for any double, however large.
inline int roundClamp(double x, int low, int high) {
    if (!(x >= low))
        return low;
    if (x >= high)
        return high;
    return std::clamp(static_cast<int>(roundHalfUp(x)), low, high);
}

// Rounds into the range of int (page and file values can be any double).
inline int toIntSaturated(double x) {
    return roundClamp(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace vorpin::profiles
