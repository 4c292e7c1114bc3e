/*
 * Loads and saves rig profile names through the backend and caches them in the key-value store as
 * compact JSON {deviceId, names} under keys with PROFILE_NAMES_KEY_PREFIX. load looks the device
 * up by rig identity, reads its name rows and writes the cache. save calls set_profile_name and
 * updates the cache entry only when it belongs to the same device. clearCache removes every key
 * with that prefix.
 */
#include "friends/ProfileNames.h"

#include "runtime/KeyValueStore.h"
#include "social/ErrorDisplay.h"
#include "social/FriendsBackend.h"
#include "social/JsonFields.h"
#include "social/SocialDevices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorpin::friends {
namespace {

QJsonArray namesJson(const ProfileNameList& names) {
    QJsonArray out;
    for (const auto& name : names)
        out.append(name ? QJsonValue(*name) : QJsonValue::Null);
    return out;
}

} // namespace

std::optional<QString> profileNamesCacheKey(const QString& type, const std::optional<QString>& serial,
                                            const std::optional<QString>& rigName) {
    // The serial wins over the name, and both are trimmed; for example type "T" with serial " 42 "
    // gives the prefix + "T_s_42".
    const QString s = serial.value_or(QString()).trimmed();
    if (!s.isEmpty())
        return PROFILE_NAMES_KEY_PREFIX + type + QStringLiteral("_s_") + s;
    const QString n = rigName.value_or(QString()).trimmed();
    if (!n.isEmpty())
        return PROFILE_NAMES_KEY_PREFIX + type + QStringLiteral("_n_") + n;
    return std::nullopt;
}

std::optional<LoadedNames> ProfileNames::readCached(const QString& cacheKey) const {
    // A missing or malformed entry parses to an empty object with no deviceId, so it reads as
    // none.
    const QJsonObject entry = QJsonDocument::fromJson(store_.value(cacheKey).toUtf8()).object();
    const QJsonValue deviceId = entry.value(QLatin1String("deviceId"));
    if (!deviceId.isString())
        return std::nullopt;
    return LoadedNames{deviceId.toString(), normalizeProfileNames(entry.value(QLatin1String("names"))), cacheKey};
}

void ProfileNames::writeCache(const LoadedNames& names) {
    const QJsonObject entry{{QStringLiteral("deviceId"), names.deviceId},
                            {QStringLiteral("names"), namesJson(names.names)}};
    store_.set(names.cacheKey, QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
}

QCoro::Task<Result<std::optional<LoadedNames>>> ProfileNames::load(QString type, std::optional<QString> serial,
                                                                   std::optional<QString> rigName) {
    using R = Result<std::optional<LoadedNames>>;
    // Arguments are named before each co_await: g++ 12 destroys temporaries made inside a co_await
    // expression twice.
    const social::RigIdentity rig{rigName, type, serial};
    const auto owned = co_await devices_.ownedDevice(rig);
    // A failed lookup is an error; a rig the account doesn't own is a success with no names.
    if (!owned)
        co_return R::fail(owned.error());
    if (!owned.value())
        co_return R::ok(std::nullopt);
    const QString deviceId = *owned.value();
    const auto rows = co_await backend_.readProfileNames(deviceId);
    if (rows.error)
        co_return R::fail(social::errorDisplayText(*rows.error));
    LoadedNames loaded{deviceId, {}, profileNamesCacheKey(type, serial, rigName).value_or(QString())};
    for (const QJsonValue& row : rows.data->toArray()) {
        const qint64 slot = social::numberOf(row.toObject().value(QLatin1String("slot")));
        const QString name = social::textOf(row.toObject().value(QLatin1String("name")));
        // Rows with a slot outside 1 to 5 or an empty name are skipped; a later row for the same
        // slot overwrites an earlier one.
        if (slot >= 1 && slot <= 5 && !name.isEmpty())
            loaded.names[size_t(slot - 1)] = name;
    }
    // A rig with neither a serial nor a name gets no cache entry.
    if (!loaded.cacheKey.isEmpty())
        writeCache(loaded);
    co_return R::ok(loaded);
}

QCoro::Task<Result<std::optional<QString>>> ProfileNames::save(QString deviceId, QString cacheKey, int slot,
                                                               QString text) {
    using R = Result<std::optional<QString>>;
    const QJsonObject params{{QStringLiteral("p_device"), deviceId},
                             {QStringLiteral("p_slot"), slot},
                             {QStringLiteral("p_name"), applyProfileNameRules(text)}};
    const QString procedure = QStringLiteral("set_profile_name");
    const auto answer = co_await backend_.call(procedure, params);
    if (answer.error)
        co_return R::fail(social::errorDisplayText(*answer.error));
    const QString stored = social::textOf(*answer.data);
    // An empty stored text means the slot now has no name.
    const std::optional<QString> name = stored.isEmpty() ? std::nullopt : std::optional(stored);
    // The cache is updated only when its entry is for the same device, so names are never written
    // into another rig's entry.
    if (auto cached = readCached(cacheKey); cached && cached->deviceId == deviceId && slot >= 1 && slot <= 5) {
        cached->names[size_t(slot - 1)] = name;
        writeCache(*cached);
    }
    co_return R::ok(name);
}

void ProfileNames::clearCache() {
    for (const QString& key : store_.keys())
        if (key.startsWith(PROFILE_NAMES_KEY_PREFIX))
            store_.remove(key);
}

} // namespace vorpin::friends
