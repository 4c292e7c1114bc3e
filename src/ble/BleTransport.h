#pragma once

#include "runtime/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorpin {

struct BleDevice {
    QString deviceId;
    QString name; // empty when the rig advertises none
};

struct BleScanResult {
    BleDevice device;
    std::optional<QString> localName;
    std::optional<int> rssi;
    QStringList uuids;
};

// What the rig controller drives. Service and characteristic ids are lower-case UUID texts.
// Every operation is asynchronous; failures carry the bridge's error text.
class BleTransport {
public:
    using ScanCallback = std::function<void(const BleScanResult&)>;
    using DropCallback = std::function<void(const QString& deviceId)>;
    using NotifyHandler = std::function<void(const QByteArray& value)>;

    virtual ~BleTransport() = default;

    virtual QCoro::Task<Status> initialize() = 0;
    virtual QCoro::Task<Status> requestLEScan(QStringList services, ScanCallback onResult) = 0;
    virtual QCoro::Task<> stopLEScan() = 0;
    // Runs the device chooser; fails with "User cancelled device chooser".
    virtual QCoro::Task<Result<BleDevice>> requestDevice(QStringList services, QStringList optionalServices) = 0;
    // timeoutMs: nullopt uses the transport default (10000 ms).
    virtual QCoro::Task<Status> connect(QString deviceId, DropCallback onDrop, std::optional<int> timeoutMs) = 0;
    virtual QCoro::Task<> disconnect(QString deviceId) = 0;
    virtual QCoro::Task<QList<BleDevice>> getDevices(QStringList deviceIds) = 0;
    virtual QCoro::Task<Status> startNotifications(QString deviceId, QString service, QString characteristic,
                                                   NotifyHandler handler) = 0;
    virtual QCoro::Task<Status> stopNotifications(QString deviceId, QString service, QString characteristic) = 0;
    virtual QCoro::Task<Status> write(QString deviceId, QString service, QString characteristic, QByteArray value) = 0;
    virtual QCoro::Task<Result<QByteArray>> read(QString deviceId, QString service, QString characteristic) = 0;
};

} // namespace vorpin
