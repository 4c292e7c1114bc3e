#pragma once

#include "runtime/VirtualScheduler.h"
#include "social/DeviceBackend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

namespace vorpin::test {

// An in-memory backend on virtual time: the account's devices found by type and serial key,
// their stats (refusing totals that go down, as the real one does outside a repair) and the
// app_settings rows. Each call takes `latencyMs` and is logged by name; a failure can be set
// for any call by name, and `afterCall` runs once a call has done its work.
class FakeDeviceBackend final : public social::DeviceBackend {
public:
    explicit FakeDeviceBackend(VirtualScheduler& clock) : clock_(clock) {}

    struct Device {
        QString id;
        QString userId;
        QString type;
        QString serialKey;
        QJsonValue nameKey;
        QJsonValue nickname;
        QJsonValue shareCode;
        QJsonValue profilesUpdatedAt;
        QString createdAt;
    };

    // A copy: g++ 12 moves from a member named in co_return.
    QCoro::Task<std::optional<QString>> storedUserId() override {
        const std::optional<QString> id = userId;
        co_return id;
    }

    QCoro::Task<social::Answer<QJsonValue>> findDevice(QString serialKey, std::optional<QString> nameKey,
                                                       QString type) override {
        co_await enter("findDevice");
        if (auto e = failure("findDevice"))
            co_return social::Answer<QJsonValue>::fail(*e);
        lastNameKey = nameKey ? QJsonValue(*nameKey) : QJsonValue(QJsonValue::Null);
        const Device* found = lookup(serialKey, type);
        done("findDevice");
        co_return social::Answer<QJsonValue>::ok(found ? QJsonValue(found->id) : QJsonValue(QJsonValue::Null));
    }

    QCoro::Task<social::Answer<QJsonValue>> matchDevice(QString serialKey, std::optional<QString> nameKey,
                                                        QString type) override {
        co_await enter("matchDevice");
        if (auto e = failure("matchDevice"))
            co_return social::Answer<QJsonValue>::fail(*e);
        const Device* found = lookup(serialKey, type);
        if (!found) {
            devices.append({QStringLiteral("dev-%1").arg(++made_), *userId, type, serialKey,
                            nameKey ? QJsonValue(*nameKey) : QJsonValue(QJsonValue::Null), QJsonValue::Null,
                            QJsonValue::Null, QJsonValue::Null,
                            QStringLiteral("2025-06-%1T10:00:00Z").arg(made_, 2, 10, QChar(u'0'))});
            found = &devices.last();
        }
        done("matchDevice");
        co_return social::Answer<QJsonValue>::ok(found->id);
    }

    QCoro::Task<social::Answer<QJsonValue>> readDevices(QString user, bool withStats) override {
        const char* name = withStats ? "readDevices" : "readDevicesPlain";
        co_await enter(name);
        if (auto e = failure(name))
            co_return social::Answer<QJsonValue>::fail(*e);
        QJsonArray rows;
        for (const Device& d : devices) {
            if (d.userId != user)
                continue;
            QJsonObject row{{QStringLiteral("id"), d.id},
                            {QStringLiteral("device_type"), d.type},
                            {QStringLiteral("nickname"), d.nickname},
                            {QStringLiteral("share_code"), d.shareCode},
                            {QStringLiteral("profiles_updated_at"), d.profilesUpdatedAt},
                            {QStringLiteral("created_at"), d.createdAt}};
            if (withStats)
                row.insert(QStringLiteral("device_stats"),
                           stats.contains(d.id) ? QJsonValue(stats.value(d.id)) : QJsonValue(QJsonValue::Null));
            rows.append(row);
        }
        co_return social::Answer<QJsonValue>::ok(rows);
    }

    QCoro::Task<social::Answer<social::Done>> updateDevice(QString deviceId, QJsonObject columns) override {
        co_await enter("updateDevice");
        if (auto e = failure("updateDevice"))
            co_return social::Answer<social::Done>::fail(*e);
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

    QCoro::Task<social::Answer<social::Done>> deleteDevice(QString deviceId) override {
        co_await enter("deleteDevice");
        if (auto e = failure("deleteDevice"))
            co_return social::Answer<social::Done>::fail(*e);
        devices.removeIf([&](const Device& d) { return d.id == deviceId; });
        stats.remove(deviceId);
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<social::Done>> upsertDeviceStats(QJsonObject row) override {
        co_await enter("upsertDeviceStats");
        if (auto e = failure("upsertDeviceStats"))
            co_return social::Answer<social::Done>::fail(*e);
        const QString id = row.value(QStringLiteral("device_id")).toString();
        const QJsonObject old = stats.value(id);
        for (const char* total : {"total_cycles", "total_seconds"})
            if (old.contains(QLatin1String(total)) &&
                row.value(QLatin1String(total)).toInt() < old.value(QLatin1String(total)).toInt())
                co_return social::Answer<social::Done>::fail(
                    error("The rig reports fewer sessions or less heating time than before. If it was reset, use "
                          "Fix stats.",
                          "P0001"));
        stats.insert(id, row);
        done("upsertDeviceStats");
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<social::Done>> repairDeviceStats(QJsonObject params) override {
        co_await enter("repairDeviceStats");
        if (auto e = failure("repairDeviceStats"))
            co_return social::Answer<social::Done>::fail(*e);
        lastRepair = params;
        QJsonObject row;
        for (auto it = params.begin(); it != params.end(); ++it)
            row.insert(it.key().mid(2), it.value());
        stats.insert(params.value(QStringLiteral("p_device_id")).toString(), row);
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<std::optional<QJsonObject>>> readAppSettings(QString user) override {
        co_await enter("readAppSettings");
        if (auto e = failure("readAppSettings"))
            co_return social::Answer<std::optional<QJsonObject>>::fail(*e);
        if (!appSettings.contains(user))
            co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
        co_return social::Answer<std::optional<QJsonObject>>::ok(appSettings.value(user));
    }

    QCoro::Task<social::Answer<social::Done>> upsertAppSettings(QJsonObject row) override {
        co_await enter("upsertAppSettings");
        if (auto e = failure("upsertAppSettings"))
            co_return social::Answer<social::Done>::fail(*e);
        appSettings.insert(row.value(QStringLiteral("user_id")).toString(), row);
        co_return social::Answer<social::Done>::ok({});
    }

    static social::BackendError error(const char* message, const char* code) {
        social::BackendError e;
        e.message = QString::fromUtf8(message);
        e.code = QString::fromLatin1(code);
        return e;
    }

    // How many calls of that name were made.
    int count(const char* name) const { return static_cast<int>(calls.count(QString::fromLatin1(name))); }

    std::optional<QString> userId = QStringLiteral("user-1");
    QList<Device> devices;
    QHash<QString, QJsonObject> stats; // by device id
    QHash<QString, QJsonObject> appSettings;
    QHash<QString, social::BackendError> failures;
    QStringList calls;
    QJsonObject lastRepair;
    QJsonValue lastNameKey;
    std::function<void(const QString& call)> afterCall;
    qint64 latencyMs = 100;

private:
    const Device* lookup(const QString& serialKey, const QString& type) const {
        for (const Device& d : devices)
            if (d.userId == userId && d.serialKey == serialKey && d.type == type)
                return &d;
        return nullptr;
    }
    QCoro::Task<> enter(const char* name) {
        calls << QString::fromLatin1(name);
        co_await clock_.sleep(latencyMs);
    }
    void done(const char* name) {
        if (afterCall)
            afterCall(QString::fromLatin1(name));
    }
    std::optional<social::BackendError> failure(const char* name) const {
        const auto found = failures.constFind(QString::fromLatin1(name));
        if (found == failures.constEnd())
            return std::nullopt;
        return *found;
    }

    VirtualScheduler& clock_;
    int made_ = 0;
};

} // namespace vorpin::test
