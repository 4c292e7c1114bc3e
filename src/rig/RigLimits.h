#pragma once

#include "profiles/ProfileLimits.h"

#include <algorithm>

namespace vorpin::rig {

// The limits of a session and of the device settings, each defined once: the controller, the
// report decoder, the screens' commands and automation all check against these.

// A session runs at most this long; "+10" adds this much, while at most this much is left.
inline constexpr int SESSION_CEILING_SECS = 90;
inline constexpr int EXTENSION_SECS = 10;
inline constexpr int ADD_TIME_MAX_COUNTDOWN = 80;
inline constexpr int MAX_SESSION_EXTENSIONS = 9; // what the 0xB9 extension byte can carry

// How many "+10"s a session of this hold time has room for.
inline constexpr int extensionsAllowed(int holdTimeSecs) {
    return std::max(0, (SESSION_CEILING_SECS - holdTimeSecs) / EXTENSION_SECS);
}

// Quick adjust: one nudge moves the session's offset by this much, never beyond +-MAX_OFFSET_F.
inline constexpr int NUDGE_STEP_F = 5;
inline constexpr int MAX_OFFSET_F = 50;

// Device settings: brightness in percent, auto shut-off in minutes.
inline constexpr int MAX_BRIGHTNESS = 100;
inline constexpr int MAX_AUTO_SHUT_OFF_MINUTES = 60;

inline constexpr int MAX_DEVICE_NAME_LENGTH = 29;

} // namespace vorpin::rig
