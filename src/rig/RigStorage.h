#pragma once

#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vorpin::rig {

// Keys of what the rig link keeps in the interface's storage. Per-profile maps are JSON
// objects keyed by the profile number as decimal text.
inline const QString PROFILE_MODES_KEY = QStringLiteral("switch2_profile_modes");
inline const QString PROFILE_TEMPS_KEY = QStringLiteral("switch2_profile_temps");
inline const QString PROFILE_HOLD_TIMES_KEY = QStringLiteral("switch2_profile_hold_times");
inline const QString PROFILE_CUSTOM_CURVES_KEY = QStringLiteral("switch2_profile_custom_curves");

// The rig last picked by hand, for automatic reconnection.
inline const QString DEVICE_ID_KEY = QStringLiteral("switch2_device_id");
inline const QString DEVICE_TYPE_KEY = QStringLiteral("switch2_device_type");

// "switch2_device_serial_" + the device type, or "unknown" without one.
QString deviceSerialKey(const std::optional<QString>& deviceType);
// "switch2_device_name_" + the device type, or "unknown" without one.
QString deviceNameKey(const std::optional<QString>& deviceType);

// Reads the four stored per-profile maps into the record, in the order modes, curves,
// temperatures, hold times; curve points below 250 °F are dropped. A missing key leaves its map
// as it is. A value that is not a JSON object is logged ("Failed to load profile data:") and
// ends the loading: the maps read before it keep their values.
void loadStoredProfileMaps(const KeyValueStore& store, RigState& state);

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
