#pragma once

#include <QtGlobal>

#include <optional>

namespace vorpin::rig {

// A report can arrive after an operation sent its frame but before the rig applied it. For a
// fixed time after each kind of change, reports do not undo it.
inline constexpr qint64 CMD_COOLDOWN = 500;      // heat start, heat stop, add time
inline constexpr qint64 SETTINGS_ECHO_MS = 1500; // haptic, brightness, light mode, unit, auto shut-off
inline constexpr qint64 NUDGE_ECHO_MS = 1500;    // quick adjust
inline constexpr qint64 MODE_CHANGE_WINDOW_MS = 2000;
inline constexpr qint64 PROFILE_CHANGE_WINDOW_MS = 2000;
inline constexpr qint64 HOLD_ENTRY_WINDOW_MS = 3000;

// When something last happened, on the scheduler's clock. Unset means "never", which keeps a
// window closed also in the first moments after start (the clock starts near 0).
class Stamp {
public:
    void mark(qint64 nowMs) { at_ = nowMs; }
    void clear() { at_.reset(); }
    bool within(qint64 nowMs, qint64 windowMs) const { return at_ && nowMs - *at_ < windowMs; }

private:
    std::optional<qint64> at_;
};

// Stamped by the operations, read by the report decoder.
struct EchoStamps {
    Stamp lastStartAt;   // heat start and stealth fire
    Stamp lastStopAt;    // heat stop
    Stamp lastAddTimeAt; // add time
    Stamp lastSettingsAt;
    Stamp lastNudgeAt;
    Stamp modeChangedAt;
    Stamp profileChangedAt;
};

} // namespace vorpin::rig
