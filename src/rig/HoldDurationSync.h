#pragma once

#include "profiles/HoldDurationPush.h"
#include "rig/RigFacade.h"

namespace vorpin::profiles {
class HoldDurations;
class ProfileOps;
} // namespace vorpin::profiles

namespace vorpin::rig {

// Keeps the interface's hold durations and the rig in step, as an observer of the controller:
// reported hold times reconcile the stored durations, and a new connection or active profile
// pushes that profile's duration to the rig.
class HoldDurationSync {
public:
    HoldDurationSync(RigFacade& rig, profiles::HoldDurations& holdDurations, profiles::ProfileOps& ops);
    ~HoldDurationSync();
    HoldDurationSync(const HoldDurationSync&) = delete;
    HoldDurationSync& operator=(const HoldDurationSync&) = delete;

private:
    void observe(const RigStatePatch& patch);

    RigFacade& rig_;
    profiles::HoldDurations& holdDurations_;
    profiles::HoldDurationPush push_;
    RigFacade::ObserverId observer_;
};

} // namespace vorpin::rig
