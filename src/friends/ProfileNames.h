#pragma once

#include "friends/ProfileNameRules.h"
#include "runtime/Result.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vorpin {
class KeyValueStore;
}
namespace vorpin::social {
class FriendsBackend;
class SocialDevices;
} // namespace vorpin::social

namespace vorpin::friends {

inline const QString PROFILE_NAMES_KEY_PREFIX = QStringLiteral("switch2_profile_names_");

// A claimed rig's names as loaded, with the device they belong to and where they are cached.
struct LoadedNames {
    QString deviceId;
    ProfileNameList names;
    QString cacheKey;
};

// "switch2_profile_names_" + type + "_s_" + serial, or + "_n_" + rig name without a serial;
// none when both are empty.
std::optional<QString> profileNamesCacheKey(const QString& type, const std::optional<QString>& serial,
                                            const std::optional<QString>& rigName);

// The names of the account's rigs' profiles: loading through the device lookup, saving through
// set_profile_name, and the cache that keeps the last ones for when the backend can't be reached.
class ProfileNames {
public:
    ProfileNames(social::FriendsBackend& backend, social::SocialDevices& devices, KeyValueStore& store)
        : backend_(backend), devices_(devices), store_(store) {}

    // The cache entry; none when absent, unreadable or without a device id.
    std::optional<LoadedNames> readCached(const QString& cacheKey) const;
    // None when the rig isn't the account's. Writes the cache.
    QCoro::Task<Result<std::optional<LoadedNames>>> load(QString type, std::optional<QString> serial,
                                                         std::optional<QString> rigName);
    // The stored name (none when the slot has none now); the cache follows when it belongs to
    // the same device.
    QCoro::Task<Result<std::optional<QString>>> save(QString deviceId, QString cacheKey, int slot, QString text);
    void clearCache();

private:
    void writeCache(const LoadedNames& names);

    social::FriendsBackend& backend_;
    social::SocialDevices& devices_;
    KeyValueStore& store_;
};

} // namespace vorpin::friends
