/*
 * Declares the backend-client implementation of DeviceBackend. It holds only a reference to the
 * provider, so the client is made on the first call through getSupabase(), and the provider must
 * outlive this object.
 */
#pragma once

#include "social/DeviceBackend.h"

namespace vorpin::social {

class SupabaseClient;
class SupabaseProvider;

// Claimed rigs, their uploads and the synced settings over the shared backend client.
class SupabaseDeviceBackend final : public DeviceBackend {
public:
    explicit SupabaseDeviceBackend(SupabaseProvider& provider) : provider_(provider) {}

    QCoro::Task<std::optional<QString>> storedUserId() override;
    QCoro::Task<Answer<QJsonValue>> findDevice(QString serialKey, std::optional<QString> nameKey,
                                               QString type) override;
    QCoro::Task<Answer<QJsonValue>> matchDevice(QString serialKey, std::optional<QString> nameKey,
                                                QString type) override;
    QCoro::Task<Answer<QJsonValue>> readDevices(QString userId, bool withStats) override;
    QCoro::Task<Answer<Done>> updateDevice(QString deviceId, QJsonObject columns) override;
    QCoro::Task<Answer<Done>> deleteDevice(QString deviceId) override;
    QCoro::Task<Answer<Done>> upsertDeviceStats(QJsonObject row) override;
    QCoro::Task<Answer<Done>> repairDeviceStats(QJsonObject params) override;
    QCoro::Task<Answer<std::optional<QJsonObject>>> readAppSettings(QString userId) override;
    QCoro::Task<Answer<Done>> upsertAppSettings(QJsonObject row) override;

private:
    // Runs a named procedure and yields its data or its error; findDevice, matchDevice and
    // repairDeviceStats all go through it.
    QCoro::Task<Answer<QJsonValue>> call(QString procedure, QJsonObject params);

    // Not owned; each method asks it for the client anew.
    SupabaseProvider& provider_;
};

} // namespace vorpin::social
