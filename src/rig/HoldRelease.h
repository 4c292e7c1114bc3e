#pragma once

#include "rig/RigFacade.h"
#include "runtime/Scheduler.h"

namespace vorpin::profiles {
class HoldDurations;
}

namespace vorpin::rig {

// Ends a hold once the active profile's hold duration (taken when hold began) has passed, on
// the scheduler, so a reloaded page or a closed screen does not leave the rig holding. The
// timer is dropped when hold ends first.
class HoldRelease {
public:
    HoldRelease(RigFacade& rig, profiles::HoldDurations& holdDurations, Scheduler& scheduler);
    ~HoldRelease();
    HoldRelease(const HoldRelease&) = delete;
    HoldRelease& operator=(const HoldRelease&) = delete;

    bool isPending() const { return timer_ != 0; }

private:
    void observe(const RigStatePatch& patch);
    void cancel();

    RigFacade& rig_;
    profiles::HoldDurations& holdDurations_;
    Scheduler& scheduler_;
    Scheduler::TimerId timer_ = 0;
    bool holding_ = false;
    RigFacade::ObserverId observer_;
};

} // namespace vorpin::rig
