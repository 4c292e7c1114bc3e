#pragma once

#include "profiles/ProfileOps.h"

namespace vorpin::rig {

class RigController;

// The controller as the profiles area needs it: whole-profile writes (ProfileWriter) and the
// hold-duration push (HoldDurationPush) run through these. Lives as long as the controller.
class RigProfileOps final : public profiles::ProfileOps {
public:
    explicit RigProfileOps(RigController& rig) : rig_(rig) {}

    QCoro::Task<bool> setProfileTemperature(int profile, int tempF) override;
    QCoro::Task<bool> setProfileMode(int profile, int modeCode) override;
    QCoro::Task<bool> setHoldTime(int seconds, int profile) override;
    QCoro::Task<bool> setProfileCustomCurve(int profile, profiles::Curve curve) override;
    profiles::ReportedProfile reportedProfile(int profile) const override;

private:
    RigController& rig_;
};

} // namespace vorpin::rig
