/*
 * Starts a timer for the profile's hold duration when the rig record enters hold, and toggles hold
 * off when it fires.
 */
#include "rig/HoldRelease.h"

#include "profiles/HoldDurations.h"
#include "runtime/Spawn.h"

namespace vorpin::rig {

HoldRelease::HoldRelease(RigFacade& rig, profiles::HoldDurations& holdDurations, Scheduler& scheduler)
    : rig_(rig), holdDurations_(holdDurations), scheduler_(scheduler),
      observer_(rig.addStateObserver([this](const RigStatePatch& patch) { observe(patch); })) {}

HoldRelease::~HoldRelease() {
    rig_.removeStateObserver(observer_);
    cancel();
}

void HoldRelease::observe(const RigStatePatch& patch) {
    // A patch without holdActive, or one repeating the known value, leaves any running timer
    // alone.
    if (!patch.holdActive || *patch.holdActive == holding_)
        return;
    holding_ = *patch.holdActive;
    cancel();
    if (!holding_)
        return;
    // Seconds become milliseconds in 64 bits, so 45 s gives 45000 ms.
    const qint64 ms = qint64(holdDurations_.holdDuration(rig_.getState().profile)) * 1000;
    timer_ = scheduler_.callAfter(ms, [this] {
        timer_ = 0;
        // Toggles only if the record still shows hold when the timer fires.
        if (rig_.getState().holdActive)
            spawn(rig_.toggleHold(), QStringLiteral("hold release"));
    });
}

void HoldRelease::cancel() {
    // std::exchange clears timer_ before cancelling, so isPending is false afterwards.
    if (timer_)
        scheduler_.cancel(std::exchange(timer_, 0));
}

} // namespace vorpin::rig
