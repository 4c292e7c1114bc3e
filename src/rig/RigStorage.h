#pragma once

#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"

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

// Writes the whole map again; a failed write is ignored by the store.
void storeProfileValues(KeyValueStore& store, const QString& key, const ProfileValues& values);
void storeProfileCurves(KeyValueStore& store, const ProfileCurves& curves);

} // namespace vorpin::rig
