#pragma once

#include "ble/BleAdapter.h"
#include "runtime/Result.h"
#include "runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vorpin {

struct BleScanEvent {
    QString deviceId;
    std::optional<QString> name;
    std::optional<int> rssi;
    QStringList uuids; // lower-case
};

// The computer's Bluetooth LE central role, addressed by text ids: the bridge behind both the
// page's ble_* commands and HostTransport. It knows nothing about rigs.
//
// Everything runs on the thread that owns the adapter (the GUI thread). The code between two
// co_awaits runs in one go, which is what keeps the state consistent: no lock is needed, and no
// Bluetooth operation is ever waited on while the state is half updated.
class BleBridge final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 MIN_CONNECT_MS = 1000;
    static constexpr qint64 SEARCH_POLL_MS = 200;
    static constexpr qint64 DISCOVERY_LIMIT_MS = 15000;
    static constexpr qint64 OPERATION_LIMIT_MS = 10000; // read, write, subscribe, unsubscribe
    static constexpr qint64 DISCONNECT_LIMIT_MS = 10000;

    BleBridge(BleBackend& backend, Scheduler& scheduler, QObject* parent = nullptr);
    ~BleBridge() override;

    Status init();
    Status scanStart(const QStringList& services);
    void scanStop(); // never fails
    QCoro::Task<Status> connect(QString deviceId, qint64 timeoutMs);
    QCoro::Task<> disconnect(QString deviceId); // never fails
    QCoro::Task<Result<QByteArray>> read(QString deviceId, QString service, QString characteristic);
    QCoro::Task<Status> write(QString deviceId, QString service, QString characteristic, QByteArray value);
    QCoro::Task<Status> startNotifications(QString deviceId, QString service, QString characteristic);
    QCoro::Task<Status> stopNotifications(QString deviceId, QString service, QString characteristic);

    // Ids of the stored connections, exactly as passed to connect().
    QStringList connectedIds() const { return connections_.keys(); }
    bool isScanning() const { return scanFilter_.has_value(); }

signals:
    void scanResult(const vorpin::BleScanEvent& result);
    // deviceId as stored by connect(); ids lower-case.
    void notification(const QString& deviceId, const QString& service, const QString& characteristic,
                      const QByteArray& value);
    void disconnected(const QString& deviceId);

private:
    struct Connection {
        std::shared_ptr<BlePeripheral> peripheral;
        std::shared_ptr<BleSubscription> forwarder;
    };
    struct Target {
        std::shared_ptr<BlePeripheral> peripheral;
        BleCharacteristic characteristic;
    };

    Status ensureAdapter();
    void onAdapterEvent(const BleAdapterEvent& event);
    void reportSeen(const QString& deviceId);
    void dropConnection(const QString& deviceId);
    std::shared_ptr<BlePeripheral> findPeripheral(const QString& deviceId) const;
    QCoro::Task<std::shared_ptr<BlePeripheral>> searchPeripheral(QString deviceId, qint64 deadline);
    QCoro::Task<Status> link(std::shared_ptr<BlePeripheral> peripheral, qint64 deadline);
    QCoro::Task<> boundedDisconnect(std::shared_ptr<BlePeripheral> peripheral);
    BleSubscription startForwarder(BlePeripheral& peripheral, const QString& deviceId);
    Result<Target> findCharacteristic(const QString& deviceId, const QString& service,
                                      const QString& characteristic) const;
    QCoro::Task<Status> setNotifications(QString deviceId, QString service, QString characteristic, bool enabled);

    BleBackend& backend_;
    Scheduler& scheduler_;
    std::shared_ptr<BleAdapter> adapter_;
    std::optional<QList<QBluetoothUuid>> scanFilter_; // set while a bridge scan runs
    QHash<QString, Connection> connections_;
};

} // namespace vorpin
