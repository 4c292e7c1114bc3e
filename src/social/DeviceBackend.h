#pragma once

#include "social/AccountBackend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vorpin::social {

// The backend operations behind claimed rigs, their uploads and the synced application
// settings. The production side goes through the shared backend client; tests use a double.
class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;

    // The user of the session kept on this device; none without one (no request).
    virtual QCoro::Task<std::optional<QString>> storedUserId() = 0;

    // find_device / match_device with p_serial_key, p_name_key (null when none) and p_type.
    virtual QCoro::Task<Answer<QJsonValue>> findDevice(QString serialKey, std::optional<QString> nameKey,
                                                       QString type) = 0;
    virtual QCoro::Task<Answer<QJsonValue>> matchDevice(QString serialKey, std::optional<QString> nameKey,
                                                        QString type) = 0;
    // The user's devices, oldest first, with their embedded totals when withStats.
    virtual QCoro::Task<Answer<QJsonValue>> readDevices(QString userId, bool withStats) = 0;
    virtual QCoro::Task<Answer<Done>> updateDevice(QString deviceId, QJsonObject columns) = 0;
    virtual QCoro::Task<Answer<Done>> deleteDevice(QString deviceId) = 0;
    // device_stats upsert on device_id; repair_device_stats with its p_ parameters.
    virtual QCoro::Task<Answer<Done>> upsertDeviceStats(QJsonObject row) = 0;
    virtual QCoro::Task<Answer<Done>> repairDeviceStats(QJsonObject params) = 0;

    // app_settings: the user's row (at most one) and its upsert on user_id.
    virtual QCoro::Task<Answer<std::optional<QJsonObject>>> readAppSettings(QString userId) = 0;
    virtual QCoro::Task<Answer<Done>> upsertAppSettings(QJsonObject row) = 0;
};

} // namespace vorpin::social
