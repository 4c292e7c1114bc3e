/*
 * Sends a profile's stored hold duration to the rig in a detached task, on each connect edge and
 * on each active-profile change while connected.
 */
#include "profiles/HoldDurationPush.h"

#include "profiles/HoldDurations.h"
#include "profiles/ProfileOps.h"
#include "runtime/Spawn.h"

namespace vorpin::profiles {
namespace {

QCoro::Task<> sendHoldTime(ProfileOps& ops, int seconds, int profile) {
    // The coroutine keeps ops by reference, so ops must outlive the task.
    co_await ops.setHoldTime(seconds, profile);
}

} // namespace

void HoldDurationPush::observe(bool connected, int activeProfile) {
    const bool justConnected = connected && !wasConnected_;
    const bool profileChanged = activeProfile != lastProfile_;
    wasConnected_ = connected;
    // State is updated before the early return. A change seen while disconnected is not replayed,
    // but the next connect sends the current profile anyway.
    lastProfile_ = activeProfile;
    if (!connected || !(justConnected || profileChanged))
        return;
    const auto seconds = holdDurations_.storedHoldDuration(activeProfile);
    // Nothing is sent for a profile without a stored entry.
    if (!seconds)
        return;
    spawn(sendHoldTime(ops_, *seconds, activeProfile), QStringLiteral("hold duration push"));
}

} // namespace vorpin::profiles
