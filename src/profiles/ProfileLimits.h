#pragma once

namespace vorpin::profiles {

// The limits of a profile's values, each defined once: the rig's frames, the screens' commands,
// automation and share codes all check against these.
inline constexpr int FIRST_PROFILE = 1;
inline constexpr int LAST_PROFILE = 5;
inline constexpr int PROFILE_COUNT = LAST_PROFILE - FIRST_PROFILE + 1;

inline constexpr bool isProfileNumber(int profile) {
    return profile >= FIRST_PROFILE && profile <= LAST_PROFILE;
}

// What the rig takes for a profile's target and for a curve point.
inline constexpr int MIN_TEMP_F = 250;
inline constexpr int MAX_TEMP_F = 650;
// What the target stepper, setTemperature through the screens and automation allow.
inline constexpr int TARGET_MIN_F = 300;
inline constexpr int TARGET_MAX_F = MAX_TEMP_F;

// A profile's hold time on the rig, seconds.
inline constexpr int MAX_HOLD_TIME_SECS = 90;

// Numbers from outside (stored JSON, typed text) are saturated to +-this first, so no
// arithmetic on them can overflow an int.
inline constexpr int SATURATION_LIMIT = 1'000'000;

} // namespace vorpin::profiles
