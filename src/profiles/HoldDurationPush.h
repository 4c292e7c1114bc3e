#pragma once

namespace vorpin::profiles {

class HoldDurations;
class ProfileOps;

// Sends the interface's hold duration of the active profile to the rig whenever the active
// profile changes or the rig becomes connected, so the rig always runs the interface's value
// for the profile that becomes active. Lives as long as the rig controller.
class HoldDurationPush {
public:
    HoldDurationPush(HoldDurations& holdDurations, ProfileOps& ops) : holdDurations_(holdDurations), ops_(ops) {}

    // Call with every published rig state; profile 0 means not reported yet.
    void observe(bool connected, int activeProfile);

private:
    HoldDurations& holdDurations_;
    ProfileOps& ops_;
    bool wasConnected_ = false;
    int lastProfile_ = 0;
};

} // namespace vorpin::profiles
