/*
 * Reconciles stored hold durations with reported hold times, and lets HoldDurationPush act on
 * connection or profile changes.
 */
#include "rig/HoldDurationSync.h"

#include "profiles/HoldDurations.h"

namespace vorpin::rig {

HoldDurationSync::HoldDurationSync(RigFacade& rig, profiles::HoldDurations& holdDurations, profiles::ProfileOps& ops)
    : rig_(rig), holdDurations_(holdDurations), push_(holdDurations, ops),
      observer_(rig.addStateObserver([this](const RigStatePatch& patch) { observe(patch); })) {}

HoldDurationSync::~HoldDurationSync() {
    rig_.removeStateObserver(observer_);
}

void HoldDurationSync::observe(const RigStatePatch& patch) {
    if (patch.profileHoldTimes)
        holdDurations_.reconcile(*patch.profileHoldTimes);
    // Only patches that touch connected or profile reach push_, and it receives the record's
    // current values rather than the patch's.
    if (patch.connected || patch.profile)
        push_.observe(rig_.getState().connected, rig_.getState().profile);
}

} // namespace vorpin::rig
