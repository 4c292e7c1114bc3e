/*
 * Writes one profile to the rig in a fixed order: temperature, mode and hold time, then the curve
 * only for a Custom profile, pausing after each write. It then polls the rig state until the rig
 * reports the written values back. Each step goes through ProfileOps and waits on the Scheduler,
 * and a status line is sent before each step. The first failed write ends the run. The hold time
 * is also recorded in HoldDurations once the rig accepts it.
 */
#include "profiles/ProfileWriter.h"

#include "profiles/HeatModes.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileOps.h"
#include "profiles/TemperatureUnits.h"
#include "runtime/Scheduler.h"

#include <algorithm>

namespace vorpin::profiles {
namespace {

// Calling an empty std::function throws bad_function_call, so a caller that passes no callback
// simply gets no lines.
void report(const ProgressFn& progress, const QString& line) {
    if (progress)
        progress(line);
}

} // namespace

QCoro::Task<bool> ProfileWriter::importProfile(ProfileImport profile, ProgressFn progress) {
    const int slot = profile.slot;
    if (!isProfileNumber(slot))
        co_return false;
    // The clamped values are the ones written and the ones verify expects: a temperature of 700 is
    // sent as 650 and checked as 650.
    const int temperature = std::clamp(profile.temperature, MIN_TEMP_F, MAX_TEMP_F);
    const int holdTime = std::clamp(profile.holdTime, 0, MAX_HOLD_TIME_SECS);

    report(progress, QStringLiteral("Writing profile %1 temp...").arg(slot));
    if (!co_await ops_.setProfileTemperature(slot, temperature))
        co_return false;
    co_await scheduler_.sleep(PROFILE_WRITE_PAUSE_MS);

    report(progress, QStringLiteral("Writing profile %1 mode...").arg(slot));
    if (!co_await ops_.setProfileMode(slot, profile.modeCode))
        co_return false;
    co_await scheduler_.sleep(PROFILE_WRITE_PAUSE_MS);

    report(progress, QStringLiteral("Writing profile %1 hold time...").arg(slot));
    if (!co_await ops_.setHoldTime(holdTime, slot))
        co_return false;
    holdDurations_.updateHoldDuration(slot, holdTime); // may be below the screen's 15 s
    co_await scheduler_.sleep(PROFILE_WRITE_PAUSE_MS);

    // A curve is ignored when it is absent or empty, or when the mode is not Custom.
    if (profile.curve && !profile.curve->isEmpty() && profile.modeCode == MODE_CUSTOM) {
        report(progress, QStringLiteral("Writing profile %1 curve...").arg(slot));
        if (!co_await ops_.setProfileCustomCurve(slot, *profile.curve))
            co_return false;
        co_await scheduler_.sleep(CURVE_WRITE_PAUSE_MS);
    }

    report(progress, QStringLiteral("Verifying profile %1...").arg(slot));
    co_return co_await verify(slot, temperature, profile.modeCode, holdTime);
}

QCoro::Task<bool> ProfileWriter::verify(int slot, int temperature, int modeCode, int holdTime) {
    // Each check waits first, so the earliest success comes after 300 ms and a failure comes after
    // ten waits, about 3 s.
    for (int attempt = 0; attempt < VERIFY_ATTEMPTS; ++attempt) {
        co_await scheduler_.sleep(VERIFY_INTERVAL_MS);
        const ReportedProfile reported = ops_.reportedProfile(slot);
        // A field the rig has not reported is nullopt, which never equals an int, so polling
        // continues until it appears.
        if (reported.temperature == temperature && reported.modeCode == modeCode && reported.holdTime == holdTime)
            co_return true;
    }
    co_return false;
}

} // namespace vorpin::profiles
