#pragma once

#include "profiles/HeatCurve.h"
#include "profiles/ShareCode.h"
#include "profiles/TemperatureUnits.h"

#include <QString>

namespace vorpin::profiles {

// What the share dialog carries of one rig profile when the rig has not reported it yet.
inline constexpr int SHARE_DEFAULT_TEMP_F = 500;
inline constexpr int SHARE_DEFAULT_HOLD_SECS = 30;

// "{temperature}{unit} · {mode name} · {hold}s", with " [{curve}]" after the mode name for a
// Custom profile with a curve; a mode without a name shows "Steady". Temperatures in the
// screen's unit (Celsius in half degrees).
QString shareDetailText(const SharedProfile& profile, TemperatureUnit unit);

// A rig profile as a share code carries it: the share index of its mode (0 for an unknown
// mode code) and its curve only when the mode is Custom.
SharedProfile sharedProfileOf(int temperature, int modeCode, int holdTime, const std::optional<Curve>& curve);

// A decoded profile as it is written to the rig: the mode code of its share index (Steady for
// 6 and 7) and its curve with the rates capped.
struct ShareImport {
    int modeCode;
    std::optional<Curve> curve;
};
ShareImport shareImportOf(const SharedProfile& profile);

} // namespace vorpin::profiles
