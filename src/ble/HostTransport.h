#pragma once

#include "ble/BleBridge.h"
#include "ble/BleTransport.h"
#include "ble/DeviceChooser.h"

#include <QHash>
#include <QObject>

namespace vorpin {

// The desktop BleTransport: the rig controller's calls go straight to the bridge, and the
// bridge's events come back as the controller's callbacks. Notification handlers are keyed by
// "deviceId|service|characteristic" with lower-case ids; a drop forgets the device's handlers
// before its drop callback runs.
class HostTransport final : public QObject, public BleTransport {
    Q_OBJECT

public:
    static constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 10000;

    HostTransport(BleBridge& bridge, DeviceChooser& chooser, QObject* parent = nullptr);

    QCoro::Task<Status> initialize() override;
    QCoro::Task<Status> requestLEScan(QStringList services, ScanCallback onResult) override;
    QCoro::Task<> stopLEScan() override;
    QCoro::Task<Result<BleDevice>> requestDevice(QStringList services, QStringList optionalServices) override;
    QCoro::Task<Status> connect(QString deviceId, DropCallback onDrop, std::optional<int> timeoutMs) override;
    QCoro::Task<> disconnect(QString deviceId) override;
    QCoro::Task<QList<BleDevice>> getDevices(QStringList deviceIds) override;
    QCoro::Task<Status> startNotifications(QString deviceId, QString service, QString characteristic,
                                           NotifyHandler handler) override;
    QCoro::Task<Status> stopNotifications(QString deviceId, QString service, QString characteristic) override;
    QCoro::Task<Status> write(QString deviceId, QString service, QString characteristic, QByteArray value) override;
    QCoro::Task<Result<QByteArray>> read(QString deviceId, QString service, QString characteristic) override;

    // What is registered right now (for tests and diagnostics).
    int dropCallbackCount() const { return static_cast<int>(dropCallbacks_.size()); }
    int notifyHandlerCount() const { return static_cast<int>(notifyHandlers_.size()); }
    bool hasScanCallback() const { return static_cast<bool>(scanCallback_); }

private:
    void onScanResult(const BleScanEvent& event) const;
    void onNotification(const QString& deviceId, const QString& service, const QString& characteristic,
                        const QByteArray& value) const;
    void onDisconnected(const QString& deviceId);

    BleBridge& bridge_;
    DeviceChooser& chooser_;
    ScanCallback scanCallback_;
    QHash<QString, DropCallback> dropCallbacks_;
    QHash<QString, NotifyHandler> notifyHandlers_;
};

} // namespace vorpin
