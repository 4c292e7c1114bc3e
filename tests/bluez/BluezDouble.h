#pragma once

#include "DBusObjectTree.h"
#include "runtime/Scheduler.h"
#include "sim/SimAdapter.h"

#include <QCoroTask>
#include <QHash>

#include <memory>

namespace vorpin::bluez {

// BlueZ as QtBluetooth sees it over D-Bus: one adapter (hci0) and simulated rigs behind
// org.bluez.Device1 and the GATT objects of their model. The rigs are the application's own
// simulated rigs (protocol, physics, faults); this class only speaks BlueZ's API for them and
// takes the tests' controls on org.vorpin.BluezDouble1 at /org/vorpin/double.
class BluezDouble {
public:
    static inline const QString ADAPTER_PATH = QStringLiteral("/org/bluez/hci0");
    static inline const QString CONTROL_PATH = QStringLiteral("/org/vorpin/double");

    BluezDouble(DBusObjectTree& tree, Scheduler& scheduler);
    ~BluezDouble();

    // Adds a rig; call before the tree is registered or at any time after.
    void add(std::shared_ptr<sim::SimPeripheral> device);

private:
    struct Device;

    void addAdapter();
    void addControl();
    void handleGatt();
    void onAdapterEvent(const BleAdapterEvent& event);
    void setPowered(bool powered);
    Device* deviceAt(const QString& path);
    Device* deviceById(const QString& deviceId);
    Device* deviceOfCall(const QDBusMessage& call);
    void publishDevice(Device& device);
    void addGatt(Device& device);
    void linkEnded(Device& device);
    QCoro::Task<> connect(Device& device, QDBusMessage call);
    QCoro::Task<> disconnect(Device& device, QDBusMessage call);
    QCoro::Task<> write(Device& device, BleCharacteristic characteristic, QDBusMessage call);
    QCoro::Task<> read(Device& device, BleCharacteristic characteristic, QDBusMessage call);
    QCoro::Task<> notify(Device& device, QDBusMessage call, bool enabled);
    QString state() const;

    DBusObjectTree& tree_;
    Scheduler& scheduler_;
    sim::SimAdapter radio_;
    QList<std::shared_ptr<Device>> devices_;
};

} // namespace vorpin::bluez
