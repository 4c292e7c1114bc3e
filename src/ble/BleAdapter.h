#pragma once

#include "ble/NotificationStream.h"
#include "runtime/Completion.h"
#include "runtime/Result.h"

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The Bluetooth LE central library as the bridge sees it. Two implementations: the system's
// (QtBluetooth) and the simulated rigs. Operations complete once through a Completion and have
// no time limit of their own: the bridge decides how long to wait and ignores late answers.

namespace vorpin {

// Failure text of operations that were waiting on a link when it went away.
inline const QString LINK_LOST_ERROR = QStringLiteral("Device disconnected");

struct BleAdvertisement {
    std::optional<QString> localName;
    std::optional<int> rssi; // dBm
    QList<QBluetoothUuid> services;
};

enum class BleWriteType { WithResponse, WithoutResponse };

struct BleCharacteristic {
    QBluetoothUuid service;
    QBluetoothUuid uuid;
    bool writeWithResponse = false; // declares the write (with response) property
};

class BlePeripheral {
public:
    virtual ~BlePeripheral() = default;

    // Text form of the library's identifier for the device.
    virtual QString id() const = 0;
    // What the device advertised last; nullopt when nothing is known.
    virtual std::optional<BleAdvertisement> advertisement() const = 0;
    virtual bool isConnected() const = 0;

    virtual Completion<Status> connect() = 0;
    // Services and characteristics; characteristics() lists them once this succeeded.
    virtual Completion<Status> discoverServices() = 0;
    virtual QList<BleCharacteristic> characteristics() const = 0;
    virtual Completion<Result<QByteArray>> read(const BleCharacteristic& characteristic) = 0;
    virtual Completion<Status> write(const BleCharacteristic& characteristic, const QByteArray& value,
                                     BleWriteType type) = 0;
    virtual Completion<Status> setNotifications(const BleCharacteristic& characteristic, bool enabled) = 0;
    virtual Completion<Status> disconnect() = 0;

    // Every notification of every subscribed characteristic, in arrival order.
    virtual NotificationStream& notifications() = 0;
};

struct BleAdapterEvent {
    enum class Kind {
        DeviceSeen,   // discovered, or new advertisement data or signal strength
        Disconnected, // the link to a device ended, for whatever reason
    };
    Kind kind;
    QString deviceId;
};

class BleAdapter {
public:
    using EventHandler = std::function<void(const BleAdapterEvent&)>;

    virtual ~BleAdapter() = default;

    // The adapter's event stream; events arrive in order on the owner's thread.
    virtual void setEventHandler(EventHandler handler) = 0;
    // Scans for every advertising device (the library has no service filter); starting while
    // a scan runs keeps it running.
    virtual Status startScan() = 0;
    virtual Status stopScan() = 0;
    // Every device the adapter has seen.
    virtual QList<std::shared_ptr<BlePeripheral>> peripherals() const = 0;
    // The seen device with exactly this id, or null.
    virtual std::shared_ptr<BlePeripheral> peripheral(const QString& deviceId) const = 0;
};

class BleBackend {
public:
    virtual ~BleBackend() = default;
    // The system's first adapter, or null when it has none. The bridge asks until it gets one
    // and then keeps it for the life of the process.
    virtual std::shared_ptr<BleAdapter> firstAdapter() = 0;
};

} // namespace vorpin
