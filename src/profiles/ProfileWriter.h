#pragma once

#include "profiles/HeatCurve.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vorpin {
class Scheduler;
} // namespace vorpin

namespace vorpin::profiles {

class HoldDurations;
class ProfileOps;

inline constexpr qint64 PROFILE_WRITE_PAUSE_MS = 300; // the rig needs pauses between writes
inline constexpr qint64 CURVE_WRITE_PAUSE_MS = 500;
inline constexpr qint64 VERIFY_INTERVAL_MS = 300;
inline constexpr int VERIFY_ATTEMPTS = 10;

struct ProfileImport {
    int slot = 1;        // 1 to 5
    int temperature = 0; // °F, clamped to 250 to 650
    int modeCode = 0;
    int holdTime = 0;           // s, clamped to 0 to 90
    std::optional<Curve> curve; // written only with the Custom mode; an empty list counts as none
};

// Receives the status line of each step ("Writing profile 2 temp...").
using ProgressFn = std::function<void(const QString&)>;

// Writes one whole profile to the rig and checks that the rig reports it back. Lives as long as
// the rig controller it writes through.
class ProfileWriter {
public:
    ProfileWriter(ProfileOps& ops, HoldDurations& holdDurations, Scheduler& scheduler)
        : ops_(ops), holdDurations_(holdDurations), scheduler_(scheduler) {}

    // True when the rig confirmed temperature, mode and hold time within ten checks, 300 ms
    // apart. Stops with false at the first write that fails (earlier writes stay on the rig), or
    // at once for a slot outside 1 to 5. The curve is not verified.
    QCoro::Task<bool> importProfile(ProfileImport profile, ProgressFn progress = {});

private:
    QCoro::Task<bool> verify(int slot, int temperature, int modeCode, int holdTime);

    ProfileOps& ops_;
    HoldDurations& holdDurations_;
    Scheduler& scheduler_;
};

} // namespace vorpin::profiles
