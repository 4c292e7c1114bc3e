#pragma once

#include "profiles/HeatCurve.h"

#include <QCoroTask>

#include <optional>

namespace vorpin::profiles {

// What the rig last reported for one profile (the profileTemps, profileModes and
// profileHoldTimes entries of the rig state); nullopt where nothing was reported.
struct ReportedProfile {
    std::optional<int> temperature; // °F
    std::optional<int> modeCode;
    std::optional<int> holdTime; // s
};

// The rig operations that writing whole profiles and pushing hold durations need; the rig
// controller implements them. Each answers true once its frame was written, false otherwise.
class ProfileOps {
public:
    virtual ~ProfileOps() = default;

    virtual QCoro::Task<bool> setProfileTemperature(int profile, int tempF) = 0;
    virtual QCoro::Task<bool> setProfileMode(int profile, int modeCode) = 0;
    virtual QCoro::Task<bool> setHoldTime(int seconds, int profile) = 0;
    virtual QCoro::Task<bool> setProfileCustomCurve(int profile, Curve curve) = 0;

    // The latest rig state for one profile, read at the moment of the call.
    virtual ReportedProfile reportedProfile(int profile) const = 0;
};

} // namespace vorpin::profiles
