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
    QCoro::Task<std::optional<QString>> storedUserId() override;
    QCoro::Task<social::Answer<QJsonValue>> findDevice(QString serialKey, std::optional<QString> nameKey,
                                                       QString type) override;
    QCoro::Task<social::Answer<QJsonValue>> matchDevice(QString serialKey, std::optional<QString> nameKey,
                                                        QString type) override;
    QCoro::Task<social::Answer<QJsonValue>> readDevices(QString user, bool withStats) override;
    QCoro::Task<social::Answer<social::Done>> updateDevice(QString deviceId, QJsonObject columns) override;
    QCoro::Task<social::Answer<social::Done>> deleteDevice(QString deviceId) override;
    QCoro::Task<social::Answer<social::Done>> upsertDeviceStats(QJsonObject row) override;
    QCoro::Task<social::Answer<social::Done>> repairDeviceStats(QJsonObject params) override;
    QCoro::Task<social::Answer<std::optional<QJsonObject>>> readAppSettings(QString user) override;
    QCoro::Task<social::Answer<social::Done>> upsertAppSettings(QJsonObject row) override;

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
    QCoro::Task<> enter(const char* name);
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
