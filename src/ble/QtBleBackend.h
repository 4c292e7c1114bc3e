#pragma once

#include "ble/BleAdapter.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QList>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QObject>
#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;

namespace vorpin {

// The system's Bluetooth through QtBluetooth (BlueZ on Linux, CoreBluetooth on macOS).
class QtBleBackend final : public BleBackend {
public:
    std::shared_ptr<BleAdapter> firstAdapter() override;
};

// One remote device. A fresh controller is made for every connect: QtBluetooth's services die
// with the link. Operations of one kind on one service are answered in the order they were
// asked, which is how QtBluetooth queues them.
class QtBlePeripheral final : public QObject, public BlePeripheral {
    Q_OBJECT

public:
    // onForgotten: the system no longer knows the device (BlueZ drops devices it has not heard
    // for a while, and every device when it restarts); it has to be seen again.
    QtBlePeripheral(QBluetoothDeviceInfo info, QBluetoothAddress localAdapter,
                    std::function<void(const QString&)> onDisconnected,
                    std::function<void(const QString&)> onForgotten);
    ~QtBlePeripheral() override;

    static QString idOf(const QBluetoothDeviceInfo& info);
    void update(const QBluetoothDeviceInfo& info) { info_ = info; }

    QString id() const override { return idOf(info_); }
    std::optional<BleAdvertisement> advertisement() const override;
    bool isConnected() const override { return connected_; }
    Completion<Status> connect() override;
    Completion<Status> discoverServices() override;
    QList<BleCharacteristic> characteristics() const override;
    Completion<Result<QByteArray>> read(const BleCharacteristic& characteristic) override;
    Completion<Status> write(const BleCharacteristic& characteristic, const QByteArray& value,
                             BleWriteType type) override;
    Completion<Status> setNotifications(const BleCharacteristic& characteristic, bool enabled) override;
    Completion<Status> disconnect() override;
    NotificationStream& notifications() override { return notifications_; }

private:
    template <class T> struct Pending {
        QBluetoothUuid characteristic;
        Completion<T> done;
    };
    template <class T> using PendingQueues = QHash<QBluetoothUuid, QList<Pending<T>>>; // by service

    void dropController();
    void wireController();
    void onServicesFound();
    void wireService(QLowEnergyService* service);
    void onServiceState(QLowEnergyService* service, QLowEnergyService::ServiceState state);
    void onServiceError(QLowEnergyService* service, QLowEnergyService::ServiceError error);
    void onLinkEnded();
    void failAll(const QString& error);
    QLowEnergyService* serviceFor(const BleCharacteristic& characteristic) const;

    QBluetoothDeviceInfo info_;
    QBluetoothAddress localAdapter_;
    std::function<void(const QString&)> onDisconnected_;
    std::function<void(const QString&)> onForgotten_;
    QPointer<QLowEnergyController> controller_;
    QHash<QBluetoothUuid, QLowEnergyService*> services_;
    int servicesPending_ = 0;
    bool connected_ = false;
    std::optional<Completion<Status>> connecting_;
    std::optional<Completion<Status>> discovering_;
    std::optional<Completion<Status>> disconnecting_;
    PendingQueues<Result<QByteArray>> reads_;
    PendingQueues<Status> writes_;
    PendingQueues<Status> descriptorWrites_;
    NotificationStream notifications_;
};

class QtBleAdapter final : public QObject, public BleAdapter {
    Q_OBJECT

public:
    explicit QtBleAdapter(QBluetoothAddress address);

    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
    Status startScan() override;
    Status stopScan() override;
    QList<std::shared_ptr<BlePeripheral>> peripherals() const override;
    std::shared_ptr<BlePeripheral> peripheral(const QString& deviceId) const override;

private:
    void onSeen(const QBluetoothDeviceInfo& info);
    void emitEvent(BleAdapterEvent::Kind kind, const QString& deviceId) const;
    void resumeScan();
    void forget(const QString& deviceId);

    QBluetoothAddress address_;
    QBluetoothDeviceDiscoveryAgent* agent_;
    QBluetoothLocalDevice* local_;
    // A scan was asked for and not stopped: it survives the adapter being switched off.
    bool scanWanted_ = false;
    EventHandler handler_;
    QHash<QString, std::shared_ptr<QtBlePeripheral>> peripherals_;
};

} // namespace vorpin
