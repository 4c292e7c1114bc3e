// The fake's calls, compiled once rather than in every test that includes it.
#include "FakeDeviceBackend.h"

namespace vorpin::test {

// The current userId is returned, so resetting the field makes callers see no session.
QCoro::Task<std::optional<QString>> FakeDeviceBackend::storedUserId() {
    const std::optional<QString> id = userId;
    co_return id;
}

QCoro::Task<social::Answer<QJsonValue>> FakeDeviceBackend::findDevice(QString serialKey, std::optional<QString> nameKey,
                                                                      QString type) {
    // enter logs the call and waits latencyMs on the virtual clock before any work, so even a
    // failing call is counted and takes the same time.
    co_await enter("findDevice");
    // A set failure returns before done, so afterCall never hears of failed calls.
    if (auto e = failure("findDevice"))
        co_return social::Answer<QJsonValue>::fail(*e);
    // The name key the caller sent, or null, is kept for tests to inspect.
    lastNameKey = nameKey ? QJsonValue(*nameKey) : QJsonValue(QJsonValue::Null);
    // A device matches only if it belongs to the current userId and has the same serial key and
    // type.
    const Device* found = lookup(serialKey, type);
    done("findDevice");
    co_return social::Answer<QJsonValue>::ok(found ? QJsonValue(found->id) : QJsonValue(QJsonValue::Null));
}

QCoro::Task<social::Answer<QJsonValue>> FakeDeviceBackend::matchDevice(QString serialKey,
                                                                       std::optional<QString> nameKey, QString type) {
    co_await enter("matchDevice");
    if (auto e = failure("matchDevice"))
        co_return social::Answer<QJsonValue>::fail(*e);
    const Device* found = lookup(serialKey, type);
    if (!found) {
        // When nothing matches, a row is made for the current user, so this needs userId set.
        // made_ numbers the ids from dev-1 upward and, zero-padded to two digits (3 gives 03),
        // fills the created_at day.
        devices.append({QStringLiteral("dev-%1").arg(++made_), *userId, type, serialKey,
                        nameKey ? QJsonValue(*nameKey) : QJsonValue(QJsonValue::Null), QJsonValue::Null,
                        QJsonValue::Null, QJsonValue::Null,
                        QStringLiteral("2025-06-%1T10:00:00Z").arg(made_, 2, 10, QChar(u'0'))});
        // This points into the list and is used right away, before devices can change.
        found = &devices.last();
    }
    done("matchDevice");
    // The same id comes back whether the row was found or made, so matching twice leaves one
    // device.
    co_return social::Answer<QJsonValue>::ok(found->id);
}

QCoro::Task<social::Answer<QJsonValue>> FakeDeviceBackend::readDevices(QString user, bool withStats) {
    // Reads with and without stats are logged under separate names, so tests can fail or count
    // them apart.
    const char* name = withStats ? "readDevices" : "readDevicesPlain";
    co_await enter(name);
    if (auto e = failure(name))
        co_return social::Answer<QJsonValue>::fail(*e);
    QJsonArray rows;
    for (const Device& d : devices) {
        // Rows are filtered by the user passed in, not by the fake's userId.
        if (d.userId != user)
            continue;
        QJsonObject row{{QStringLiteral("id"), d.id},
                        {QStringLiteral("device_type"), d.type},
                        {QStringLiteral("nickname"), d.nickname},
                        {QStringLiteral("share_code"), d.shareCode},
                        {QStringLiteral("profiles_updated_at"), d.profilesUpdatedAt},
                        {QStringLiteral("created_at"), d.createdAt}};
        // device_stats holds the stored row for the id, or null when there is none.
        if (withStats)
            row.insert(QStringLiteral("device_stats"),
                       stats.contains(d.id) ? QJsonValue(stats.value(d.id)) : QJsonValue(QJsonValue::Null));
        rows.append(row);
    }
    // This call, like the delete, repair and app-settings calls, never runs done, so afterCall is
    // not told of it.
    co_return social::Answer<QJsonValue>::ok(rows);
}

QCoro::Task<social::Answer<social::Done>> FakeDeviceBackend::updateDevice(QString deviceId, QJsonObject columns) {
    co_await enter("updateDevice");
    if (auto e = failure("updateDevice"))
        co_return social::Answer<social::Done>::fail(*e);
    // Only nickname, share_code and profiles_updated_at are copied, and an unknown id still
    // succeeds.
    for (Device& d : devices) {
        if (d.id != deviceId)
            continue;
        if (columns.contains(QStringLiteral("nickname")))
            d.nickname = columns.value(QStringLiteral("nickname"));
        if (columns.contains(QStringLiteral("share_code")))
            d.shareCode = columns.value(QStringLiteral("share_code"));
        if (columns.contains(QStringLiteral("profiles_updated_at")))
            d.profilesUpdatedAt = columns.value(QStringLiteral("profiles_updated_at"));
    }
    done("updateDevice");
    co_return social::Answer<social::Done>::ok({});
}

QCoro::Task<social::Answer<social::Done>> FakeDeviceBackend::deleteDevice(QString deviceId) {
    co_await enter("deleteDevice");
    if (auto e = failure("deleteDevice"))
        co_return social::Answer<social::Done>::fail(*e);
    // The device's stats go too, so later reads can't show them.
    devices.removeIf([&](const Device& d) { return d.id == deviceId; });
    stats.remove(deviceId);
    co_return social::Answer<social::Done>::ok({});
}

QCoro::Task<social::Answer<social::Done>> FakeDeviceBackend::upsertDeviceStats(QJsonObject row) {
    co_await enter("upsertDeviceStats");
    if (auto e = failure("upsertDeviceStats"))
        co_return social::Answer<social::Done>::fail(*e);
    const QString id = row.value(QStringLiteral("device_id")).toString();
    const QJsonObject old = stats.value(id);
    // A total lower than the stored one is refused with P0001: stored total_seconds 7230 and new
    // 60 fail. A total absent from the new row reads as 0, and a total absent from the old row
    // allows any value.
    for (const char* total : {"total_cycles", "total_seconds"})
        if (old.contains(QLatin1String(total)) &&
            row.value(QLatin1String(total)).toInt() < old.value(QLatin1String(total)).toInt())
            co_return social::Answer<social::Done>::fail(
                error("The rig reports fewer sessions or less heating time than before. If it was reset, use "
                      "Fix stats.",
                      "P0001"));
    // The new row replaces the old one whole, not field by field.
    stats.insert(id, row);
    done("upsertDeviceStats");
    co_return social::Answer<social::Done>::ok({});
}

QCoro::Task<social::Answer<social::Done>> FakeDeviceBackend::repairDeviceStats(QJsonObject params) {
    co_await enter("repairDeviceStats");
    if (auto e = failure("repairDeviceStats"))
        co_return social::Answer<social::Done>::fail(*e);
    lastRepair = params;
    QJsonObject row;
    // The first two characters of each parameter name are cut off, so p_device_id becomes
    // device_id. The row is stored without the check against lower totals.
    for (auto it = params.begin(); it != params.end(); ++it)
        row.insert(it.key().mid(2), it.value());
    stats.insert(params.value(QStringLiteral("p_device_id")).toString(), row);
    co_return social::Answer<social::Done>::ok({});
}

QCoro::Task<social::Answer<std::optional<QJsonObject>>> FakeDeviceBackend::readAppSettings(QString user) {
    co_await enter("readAppSettings");
    if (auto e = failure("readAppSettings"))
        co_return social::Answer<std::optional<QJsonObject>>::fail(*e);
    // A missing row is a success carrying nullopt, not a failure.
    if (!appSettings.contains(user))
        co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
    co_return social::Answer<std::optional<QJsonObject>>::ok(appSettings.value(user));
}

QCoro::Task<social::Answer<social::Done>> FakeDeviceBackend::upsertAppSettings(QJsonObject row) {
    co_await enter("upsertAppSettings");
    if (auto e = failure("upsertAppSettings"))
        co_return social::Answer<social::Done>::fail(*e);
    // Rows are keyed by the row's user_id, and a new row replaces any earlier one.
    appSettings.insert(row.value(QStringLiteral("user_id")).toString(), row);
    co_return social::Answer<social::Done>::ok({});
}

QCoro::Task<> FakeDeviceBackend::enter(const char* name) {
    calls << QString::fromLatin1(name);
    // The call stays suspended until the test advances the virtual clock by latencyMs.
    co_await clock_.sleep(latencyMs);
}
} // namespace vorpin::test
