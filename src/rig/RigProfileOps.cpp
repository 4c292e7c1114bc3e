/*
 * Adapts the controller to the profiles area's ProfileOps interface. Each write goes straight to
 * the controller, and reportedProfile reads only what the rig itself reported.
 */
#include "rig/RigProfileOps.h"

#include "rig/RigController.h"

namespace vorpin::rig {
namespace {

// A missing key gives nullopt, so a profile the rig has not reported reads as unknown, not as 0.
std::optional<int> entry(const ProfileValues& values, int profile) {
    const auto it = values.constFind(profile);
    return it == values.constEnd() ? std::nullopt : std::optional<int>(*it);
}

} // namespace

QCoro::Task<bool> RigProfileOps::setProfileTemperature(int profile, int tempF) {
    return rig_.setProfileTemperature(profile, tempF);
}

QCoro::Task<bool> RigProfileOps::setProfileMode(int profile, int modeCode) {
    return rig_.setProfileMode(profile, modeCode);
}

// A profile is always given here, so the controller's optional profile is never empty on this
// path.
QCoro::Task<bool> RigProfileOps::setHoldTime(int seconds, int profile) {
    return rig_.setHoldTime(seconds, profile);
}

QCoro::Task<bool> RigProfileOps::setProfileCustomCurve(int profile, profiles::Curve curve) {
    return rig_.setProfileCustomCurve(profile, std::move(curve));
}

profiles::ReportedProfile RigProfileOps::reportedProfile(int profile) const {
    // The rig's own word, not the record's optimistic values: those would confirm any write.
    const ReportedProfiles& reported = rig_.reportedProfiles();
    return {entry(reported.temps, profile), entry(reported.modes, profile), entry(reported.holdTimes, profile)};
}

} // namespace vorpin::rig
