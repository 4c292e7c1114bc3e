#pragma once

#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vorpin::rig {

// Keys of what the rig link keeps in the interface's storage. Per-profile maps are JSON
// objects keyed by the profile number as decimal text.
inline const QString kProfileModesKey = QStringLiteral("switch2_profile_modes");
inline const QString kProfileTempsKey = QStringLiteral("switch2_profile_temps");
inline const QString kProfileHoldTimesKey = QStringLiteral("switch2_profile_hold_times");
inline const QString kProfileCustomCurvesKey = QStringLiteral("switch2_profile_custom_curves");

// "switch2_device_serial_" + the device type, or "unknown" without one.
QString deviceSerialKey(const std::optional<QString>& deviceType);

// Writes the per-profile maps as whole JSON objects. Status reports restate the profile modes
// several times a second, so a map equal to the one last written under its key is not
// serialised again; what the store holds is the same as if it were. Every write of these keys
// must go through one instance, or it would skip a write it has not seen.
class ProfileMapStorage {
public:
    explicit ProfileMapStorage(KeyValueStore& store) : store_(store) {}

    void storeValues(const QString& key, const ProfileValues& values);
    void storeCurves(const ProfileCurves& curves);

private:
    KeyValueStore& store_;
    QHash<QString, ProfileValues> lastValues_;
    std::optional<ProfileCurves> lastCurves_;
};

} // namespace vorpin::rig
