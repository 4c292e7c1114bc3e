/*
 * Serves a BlueZ-shaped D-Bus object tree on top of a simulated radio (SimAdapter). The
 * constructor publishes the adapter and test-control objects on the shared DBusObjectTree and
 * registers the handlers for Adapter1, Device1, GATT characteristic and descriptor calls. Rigs
 * given to add() join devices_ and the radio. Radio events then publish each rig's Device1 object
 * on first sighting, refresh its RSSI later, or tear down its GATT objects on disconnect.
 * Device1.Connect connects and discovers services, then lays out service, characteristic and
 * descriptor objects. Characteristic calls find their BleCharacteristic by object path and run as
 * spawned coroutines that reply once the peripheral answers.
 */
#include "BluezDouble.h"

#include "ble/BleUuid.h"
#include "rig/RigGatt.h"
#include "runtime/Spawn.h"
#include "sim/SimControl.h"

#include <QDBusArgument>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace vorpin::bluez {
namespace {

// Interface and error names as BlueZ uses them on D-Bus; CONTROL is the tests' own interface on
// CONTROL_PATH.
const QString ADAPTER = QStringLiteral("org.bluez.Adapter1");
const QString DEVICE = QStringLiteral("org.bluez.Device1");
const QString SERVICE = QStringLiteral("org.bluez.GattService1");
const QString CHARACTERISTIC = QStringLiteral("org.bluez.GattCharacteristic1");
const QString DESCRIPTOR = QStringLiteral("org.bluez.GattDescriptor1");
const QString CONTROL = QStringLiteral("org.vorpin.BluezDouble1");
const QString FAILED = QStringLiteral("org.bluez.Error.Failed");
const QString NOT_READY = QStringLiteral("org.bluez.Error.NotReady");
const QString NOT_PERMITTED = QStringLiteral("org.bluez.Error.NotPermitted");
const QString CCC_UUID = QStringLiteral("00002902-0000-1000-8000-00805f9b34fb");
// Client Characteristic Configuration values as little-endian 16-bit bytes: 0x0000 means
// notifications off, and 0x0001 means notifications on.
const QByteArray CCC_OFF = QByteArray::fromHex("0000");
const QByteArray CCC_NOTIFY = QByteArray::fromHex("0100");

// Wrapping the path in QDBusObjectPath makes it go out with D-Bus type o rather than as a plain
// string.
QVariant objectPath(const QString& path) {
    return QVariant::fromValue(QDBusObjectPath(path));
}

// Appends the handle as four lowercase hex digits; for example, prefix ".../service" with handle
// 10 gives ".../service000a".
QString hexHandle(const QString& prefix, int handle) {
    return prefix + QStringLiteral("%1").arg(handle, 4, 16, QLatin1Char('0'));
}

QString json(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// BlueZ's error names for what a rig answers.
QString errorNameFor(const QString& text) {
    // Any error text containing "not permitted" maps to NotPermitted; every other failure is
    // reported as Failed.
    return text.contains(QLatin1String("not permitted")) ? NOT_PERMITTED : FAILED;
}

} // namespace

// Per-rig state: the peripheral and its Device1 path, plus the GATT object paths that addGatt
// fills while the rig is connected and linkEnded clears.
struct BluezDouble::Device {
    std::shared_ptr<sim::SimPeripheral> peripheral;
    QString path;
    QHash<QString, BleCharacteristic> characteristics; // by object path
    QString notifyPath;
    QString cccPath; // the notify characteristic's configuration descriptor
    QStringList servicePaths;
    BleSubscription reports;
};

// The event handler captures this, which is why the destructor clears it before radio_ is
// destroyed.
BluezDouble::BluezDouble(DBusObjectTree& tree, Scheduler& scheduler)
    : tree_(tree), scheduler_(scheduler), radio_(scheduler) {
    radio_.setEventHandler([this](const BleAdapterEvent& event) { onAdapterEvent(event); });
    addAdapter();
    addControl();
    handleGatt();
}

BluezDouble::~BluezDouble() {
    radio_.setEventHandler({});
}

// The object path comes from the peripheral id with ':' replaced by '_'; for example, id "ab:cd"
// gives "/org/bluez/hci0/dev_ab_cd".
void BluezDouble::add(std::shared_ptr<sim::SimPeripheral> peripheral) {
    auto device = std::make_shared<Device>();
    device->peripheral = peripheral;
    device->path = ADAPTER_PATH + QStringLiteral("/dev_") + QString(peripheral->id()).replace(u':', u'_');
    // The listener captures a raw pointer rather than the shared_ptr, so the Device does not own
    // itself through its own subscription.
    Device* raw = device.get();
    device->reports = peripheral->notifications().listen([this, raw](const BleNotification& n) {
        // The value is sent with always set, so repeated identical bytes still reach the client;
        // while notifyPath is empty, set finds no object and does nothing.
        tree_.set(raw->notifyPath, CHARACTERISTIC, QStringLiteral("Value"), n.value, true);
    });
    // The device is in devices_ before the radio gets the peripheral, so any adapter event about
    // it can already be resolved by deviceById.
    devices_ << device;
    radio_.add(std::move(peripheral));
}

// ---- adapter ----------------------------------------------------------------------------------

void BluezDouble::addAdapter() {
    // Powered starts true and Discovering starts false; setPowered and the discovery handlers keep
    // both in step with radio_.
    tree_.add(ADAPTER_PATH, ADAPTER,
              {{QStringLiteral("Address"), QStringLiteral("00:1A:7D:DA:71:30")},
               {QStringLiteral("AddressType"), QStringLiteral("public")},
               {QStringLiteral("Name"), QStringLiteral("vorpin-double")},
               {QStringLiteral("Alias"), QStringLiteral("vorpin-double")},
               {QStringLiteral("Class"), QVariant::fromValue<quint32>(0)},
               {QStringLiteral("Powered"), true},
               {QStringLiteral("Discoverable"), false},
               {QStringLiteral("Pairable"), false},
               {QStringLiteral("Discovering"), false},
               {QStringLiteral("UUIDs"), QStringList{}}});
    // Any filter is accepted and ignored, so the scan is never narrowed.
    tree_.onCall(ADAPTER, QStringLiteral("SetDiscoveryFilter"), QStringLiteral("a{sv}"),
                 [this](const QDBusMessage& call) { tree_.reply(call); });
    // Discovering is published only after startScan succeeds; a refused scan fails with NotReady
    // and leaves the property unchanged.
    tree_.onCall(ADAPTER, QStringLiteral("StartDiscovery"), QStringLiteral(""), [this](const QDBusMessage& call) {
        const Status started = radio_.startScan();
        if (!started)
            return tree_.fail(call, NOT_READY, QStringLiteral("Resource Not Ready"));
        tree_.set(ADAPTER_PATH, ADAPTER, QStringLiteral("Discovering"), true);
        tree_.reply(call);
    });
    tree_.onCall(ADAPTER, QStringLiteral("StopDiscovery"), QStringLiteral(""), [this](const QDBusMessage& call) {
        if (!radio_.isScanning())
            return tree_.fail(call, FAILED, QStringLiteral("No discovery started"));
        radio_.stopScan();
        tree_.set(ADAPTER_PATH, ADAPTER, QStringLiteral("Discovering"), false);
        tree_.reply(call);
    });
    tree_.onCall(ADAPTER, QStringLiteral("RemoveDevice"), QStringLiteral("o"), [this](const QDBusMessage& call) {
        // deviceAt also matches paths below a device. The device stays in devices_, so the next
        // adapter sighting re-publishes its object through onAdapterEvent.
        Device* device = deviceAt(qvariant_cast<QDBusObjectPath>(call.arguments().value(0)).path());
        if (!device)
            return tree_.fail(call, QStringLiteral("org.bluez.Error.DoesNotExist"), QStringLiteral("Does Not Exist"));
        device->peripheral->dropLink();
        tree_.remove(device->path);
        tree_.reply(call);
    });
}

void BluezDouble::setPowered(bool powered) {
    // Discovering is read back from radio_ rather than forced to false, so it reflects whatever
    // state the radio reports after the power change.
    radio_.setPowered(powered); // ends every link and the scan
    tree_.set(ADAPTER_PATH, ADAPTER, QStringLiteral("Discovering"), radio_.isScanning());
    tree_.set(ADAPTER_PATH, ADAPTER, QStringLiteral("Powered"), powered);
}

// Events for unknown ids are ignored. Any event other than Disconnected counts as a sighting: the
// first one publishes the device, and later ones only update RSSI when the advertisement carries
// one.
void BluezDouble::onAdapterEvent(const BleAdapterEvent& event) {
    Device* device = deviceById(event.deviceId);
    if (!device)
        return;
    if (event.kind == BleAdapterEvent::Kind::Disconnected) {
        linkEnded(*device);
        return;
    }
    const std::optional<int> rssi = device->peripheral->advertisement()->rssi;
    if (!tree_.contains(device->path))
        publishDevice(*device);
    else if (rssi)
        tree_.set(device->path, DEVICE, QStringLiteral("RSSI"),
                  QVariant::fromValue<qint16>(static_cast<qint16>(*rssi)));
}

// ---- devices ----------------------------------------------------------------------------------

BluezDouble::Device* BluezDouble::deviceAt(const QString& path) {
    // The appended '/' stops a sibling path that merely shares a prefix from matching; for
    // example, ".../dev_a" does not claim ".../dev_ab".
    for (const auto& device : std::as_const(devices_))
        if (path == device->path || path.startsWith(device->path + u'/'))
            return device.get();
    return nullptr;
}

BluezDouble::Device* BluezDouble::deviceById(const QString& deviceId) {
    // Ids are compared ignoring case, so an event id in either case finds the device even though
    // publishDevice upper-cases the Address.
    for (const auto& device : std::as_const(devices_))
        if (device->peripheral->id().compare(deviceId, Qt::CaseInsensitive) == 0)
            return device.get();
    return nullptr;
}

// On a miss, this has already sent DoesNotExist, so callers must simply return on null and must
// not reply again.
BluezDouble::Device* BluezDouble::deviceOfCall(const QDBusMessage& call) {
    Device* device = deviceAt(call.path());
    if (!device)
        tree_.fail(call, QStringLiteral("org.bluez.Error.DoesNotExist"), QStringLiteral("Does Not Exist"));
    return device;
}

// What the rig advertises: its name, its model's scan service and its signal strength.
void BluezDouble::publishDevice(Device& device) {
    // Name is empty without a local name, while Alias falls back to the id. RSSI is included only
    // when known. Every pairing and connection flag starts false.
    const BleAdvertisement ad = *device.peripheral->advertisement();
    QStringList uuids;
    for (const QBluetoothUuid& uuid : ad.services)
        uuids << bleUuidText(uuid);
    QVariantMap properties{{QStringLiteral("Address"), device.peripheral->id().toUpper()},
                           {QStringLiteral("AddressType"), QStringLiteral("public")},
                           {QStringLiteral("Name"), ad.localName.value_or(QString())},
                           {QStringLiteral("Alias"), ad.localName.value_or(device.peripheral->id())},
                           {QStringLiteral("Adapter"), objectPath(ADAPTER_PATH)},
                           {QStringLiteral("Paired"), false},
                           {QStringLiteral("Trusted"), false},
                           {QStringLiteral("Blocked"), false},
                           {QStringLiteral("LegacyPairing"), false},
                           {QStringLiteral("Connected"), false},
                           {QStringLiteral("ServicesResolved"), false},
                           {QStringLiteral("UUIDs"), uuids}};
    if (ad.rssi)
        properties.insert(QStringLiteral("RSSI"), QVariant::fromValue<qint16>(static_cast<qint16>(*ad.rssi)));
    tree_.add(device.path, DEVICE, properties);
}

// The GATT objects of the rig's model, as BlueZ lays them out: services, their
// characteristics and the notify characteristic's configuration descriptor.
void BluezDouble::addGatt(Device& device) {
    // Characteristics are grouped by service in order of first appearance, because the QHash alone
    // would not keep the peripheral's order.
    const QString& type = device.peripheral->rig().identity().type;
    const rig::GattLayout& layout = rig::layoutFor(type);
    QHash<QBluetoothUuid, QList<BleCharacteristic>> byService;
    QList<QBluetoothUuid> order;
    for (const BleCharacteristic& c : device.peripheral->characteristics()) {
        if (!byService.contains(c.service))
            order << c.service;
        byService[c.service] << c;
    }
    // Each service takes one handle, each characteristic two (declaration and value), and the CCC
    // descriptor one. For a service with notify characteristic A then characteristic B:
    // service000a, A at char000b (value 000c), its descriptor at desc000d, then B at char000e.
    int handle = 0x000a;
    for (const QBluetoothUuid& serviceId : std::as_const(order)) {
        const QString servicePath = hexHandle(device.path + QStringLiteral("/service"), handle++);
        device.servicePaths << servicePath;
        tree_.add(servicePath, SERVICE,
                  {{QStringLiteral("UUID"), bleUuidText(serviceId)},
                   {QStringLiteral("Primary"), true},
                   {QStringLiteral("Device"), objectPath(device.path)},
                   {QStringLiteral("Includes"), QVariant::fromValue(QList<QDBusObjectPath>{})}});
        for (const BleCharacteristic& c : byService.value(serviceId)) {
            const QString charPath = hexHandle(servicePath + QStringLiteral("/char"), handle++);
            ++handle; // the value handle
            const QString uuid = bleUuidText(c.uuid);
            // Flags are decided in order: notify, then the firmware characteristic as read-only,
            // then write or write-without-response according to writeWithResponse.
            const bool notifies = uuid == layout.notifyChar;
            const QStringList flags = notifies                     ? QStringList{QStringLiteral("notify")}
                                      : uuid == rig::FIRMWARE_CHAR ? QStringList{QStringLiteral("read")}
                                      : c.writeWithResponse        ? QStringList{QStringLiteral("write")}
                                                            : QStringList{QStringLiteral("write-without-response")};
            QVariantMap properties{{QStringLiteral("UUID"), uuid},
                                   {QStringLiteral("Service"), objectPath(servicePath)},
                                   {QStringLiteral("Value"), QByteArray()},
                                   {QStringLiteral("Flags"), flags}};
            if (notifies)
                properties.insert(QStringLiteral("Notifying"), false);
            tree_.add(charPath, CHARACTERISTIC, properties);
            // Keying by object path lets the characteristic and notify handlers recover the
            // BleCharacteristic from call.path().
            device.characteristics.insert(charPath, c);
            if (!notifies)
                continue;
            // Only one notify characteristic is kept per device; a later characteristic with the
            // same UUID would replace these paths.
            device.notifyPath = charPath;
            device.cccPath = hexHandle(charPath + QStringLiteral("/desc"), handle++);
            tree_.add(device.cccPath, DESCRIPTOR,
                      {{QStringLiteral("UUID"), CCC_UUID},
                       {QStringLiteral("Characteristic"), objectPath(charPath)},
                       {QStringLiteral("Value"), CCC_OFF}});
        }
    }
}

// The link is gone, whoever ended it: the GATT objects go and both flags drop.
void BluezDouble::linkEnded(Device& device) {
    // std::exchange empties servicePaths while the old list is walked. tree_.remove takes each
    // service's characteristics and descriptors with it. connect relies on the emptied list to
    // know it must rebuild.
    for (const QString& path : std::exchange(device.servicePaths, {}))
        tree_.remove(path);
    device.characteristics.clear();
    device.notifyPath.clear();
    device.cccPath.clear();
    // ServicesResolved drops before Connected, the reverse of the order in which connect raises
    // them.
    tree_.set(device.path, DEVICE, QStringLiteral("ServicesResolved"), false);
    tree_.set(device.path, DEVICE, QStringLiteral("Connected"), false);
}

// The call is taken by value because the coroutine outlives the handler that received it.
QCoro::Task<> BluezDouble::connect(Device& device, QDBusMessage call) {
    if (!radio_.isPowered()) {
        tree_.fail(call, NOT_READY, QStringLiteral("Resource Not Ready"));
        co_return;
    }
    // A connected rig whose GATT objects already exist is answered at once, with no reconnect or
    // rediscovery.
    if (device.peripheral->isConnected() && !device.servicePaths.isEmpty()) {
        tree_.reply(call);
        co_return;
    }
    const Status connected = co_await device.peripheral->connect();
    if (!connected) {
        tree_.fail(call, FAILED, connected.error());
        co_return;
    }
    // Connected is published before discovery, and ServicesResolved only after addGatt, so a
    // client sees the GATT objects before the flag turns true.
    tree_.set(device.path, DEVICE, QStringLiteral("Connected"), true);
    const Status discovered = co_await device.peripheral->discoverServices();
    if (!discovered) {
        tree_.fail(call, FAILED, discovered.error());
        co_return;
    }
    addGatt(device);
    tree_.set(device.path, DEVICE, QStringLiteral("ServicesResolved"), true);
    tree_.reply(call);
}

QCoro::Task<> BluezDouble::disconnect(Device& device, QDBusMessage call) {
    // The GATT objects are not removed here; that happens in linkEnded when the radio reports
    // Disconnected. The reply is sent whatever disconnect returns.
    co_await device.peripheral->disconnect();
    tree_.reply(call);
}

// ---- GATT -------------------------------------------------------------------------------------

void BluezDouble::handleGatt() {
    // Connect and Disconnect run as spawned coroutines, so the D-Bus handler returns at once and
    // the reply is sent when the peripheral finishes.
    tree_.onCall(DEVICE, QStringLiteral("Connect"), QStringLiteral(""), [this](const QDBusMessage& call) {
        if (Device* device = deviceOfCall(call))
            spawn(connect(*device, call), QStringLiteral("Device1.Connect"));
    });
    tree_.onCall(DEVICE, QStringLiteral("Disconnect"), QStringLiteral(""), [this](const QDBusMessage& call) {
        if (Device* device = deviceOfCall(call))
            spawn(disconnect(*device, call), QStringLiteral("Device1.Disconnect"));
    });
    // Builds a handler from a member-function pointer. A path that is missing from the current
    // GATT map, such as one left over after linkEnded, is refused with "Not connected". The
    // characteristic is copied into the coroutine, so clearing the map later does not affect a
    // running call.
    const auto onCharacteristic = [this](auto operation) {
        return [this, operation](const QDBusMessage& call) {
            Device* device = deviceOfCall(call);
            if (!device)
                return;
            const auto c = device->characteristics.constFind(call.path());
            if (c == device->characteristics.constEnd())
                return tree_.fail(call, FAILED, QStringLiteral("Not connected"));
            spawn((this->*operation)(*device, *c, call), call.member());
        };
    };
    tree_.onCall(CHARACTERISTIC, QStringLiteral("WriteValue"), QStringLiteral("aya{sv}"),
                 onCharacteristic(&BluezDouble::write));
    tree_.onCall(CHARACTERISTIC, QStringLiteral("ReadValue"), QStringLiteral("a{sv}"),
                 onCharacteristic(&BluezDouble::read));
    tree_.onCall(CHARACTERISTIC, QStringLiteral("StartNotify"), QStringLiteral(""), [this](const QDBusMessage& call) {
        if (Device* device = deviceOfCall(call))
            spawn(notify(*device, call, true), QStringLiteral("StartNotify"));
    });
    tree_.onCall(CHARACTERISTIC, QStringLiteral("StopNotify"), QStringLiteral(""), [this](const QDBusMessage& call) {
        if (Device* device = deviceOfCall(call))
            spawn(notify(*device, call, false), QStringLiteral("StopNotify"));
    });
    tree_.onCall(DESCRIPTOR, QStringLiteral("ReadValue"), QStringLiteral("a{sv}"), [this](const QDBusMessage& call) {
        // Returns the stored descriptor value without asking the peripheral; notify() keeps that
        // value in step with the Notifying property.
        tree_.reply(call, {tree_.property(call.path(), DESCRIPTOR, QStringLiteral("Value"))});
    });
}

QCoro::Task<> BluezDouble::write(Device& device, BleCharacteristic characteristic, QDBusMessage call) {
    // Argument 0 holds the bytes and argument 1 the options. A "type" of "request" means a write
    // with response, and any other non-empty type means one without. With no type, the
    // characteristic's own writeWithResponse decides.
    const QVariantMap options = qdbus_cast<QVariantMap>(call.arguments().value(1));
    const QString type = options.value(QStringLiteral("type")).toString();
    const bool withResponse = type.isEmpty() ? characteristic.writeWithResponse : type == QLatin1String("request");
    const Status written =
        co_await device.peripheral->write(characteristic, call.arguments().value(0).toByteArray(),
                                          withResponse ? BleWriteType::WithResponse : BleWriteType::WithoutResponse);
    if (written)
        tree_.reply(call);
    else
        tree_.fail(call, errorNameFor(written.error()), written.error());
}

QCoro::Task<> BluezDouble::read(Device& device, BleCharacteristic characteristic, QDBusMessage call) {
    // On success, the bytes are the single reply value; a failure maps its text through
    // errorNameFor.
    const Result<QByteArray> value = co_await device.peripheral->read(characteristic);
    if (value)
        tree_.reply(call, {value.value()});
    else
        tree_.fail(call, errorNameFor(value.error()), value.error());
}

// Notifications: BlueZ switches them with StartNotify / StopNotify (QtBluetooth maps its
// configuration descriptor writes onto these), then sends each value as a property change.
QCoro::Task<> BluezDouble::notify(Device& device, QDBusMessage call, bool enabled) {
    const QString path = call.path();
    const auto c = device.characteristics.constFind(path);
    // Only the device's notify characteristic accepts this call; any other known or stale path
    // gets NotSupported.
    if (c == device.characteristics.constEnd() || path != device.notifyPath) {
        tree_.fail(call, QStringLiteral("org.bluez.Error.NotSupported"), QStringLiteral("Operation is not supported"));
        co_return;
    }
    const Status done = co_await device.peripheral->setNotifications(*c, enabled);
    if (!done) {
        tree_.fail(call, FAILED, done.error());
        co_return;
    }
    // Notifying and the CCC value change only after the peripheral agrees. Repeating the same
    // switch sends no signal, because set skips unchanged values.
    tree_.set(path, CHARACTERISTIC, QStringLiteral("Notifying"), enabled);
    tree_.set(device.cccPath, DESCRIPTOR, QStringLiteral("Value"), enabled ? CCC_NOTIFY : CCC_OFF);
    tree_.reply(call);
}

// ---- controls ---------------------------------------------------------------------------------

QString BluezDouble::state() const {
    // Each rig's description gains "present", which tells whether its Device1 object exists, and
    // "refuseConnects". The adapter's scanning and powered state sit alongside the rigs.
    QJsonArray rigs;
    for (const auto& device : devices_) {
        QJsonObject rig = sim::describeRig(*device->peripheral);
        rig.insert(QStringLiteral("present"), tree_.contains(device->path));
        rig.insert(QStringLiteral("refuseConnects"), device->peripheral->refusesConnects());
        rigs.append(rig);
    }
    return json({{QStringLiteral("rigs"), rigs},
                 {QStringLiteral("scanning"), radio_.isScanning()},
                 {QStringLiteral("powered"), radio_.isPowered()}});
}

void BluezDouble::addControl() {
    // The control object has no properties. withRig resolves argument 0 as a rig id, ignoring
    // case, or fails with UnknownRig before the action runs.
    tree_.add(CONTROL_PATH, CONTROL, {});
    const auto withRig = [this](auto then) {
        return [this, then](const QDBusMessage& call) {
            Device* device = deviceById(call.arguments().value(0).toString());
            if (!device)
                return tree_.fail(call, QStringLiteral("org.vorpin.Error.UnknownRig"),
                                  QStringLiteral("No rig %1").arg(call.arguments().value(0).toString()));
            then(*device, call);
        };
    };
    tree_.onCall(CONTROL, QStringLiteral("State"), QStringLiteral(""),
                 [this](const QDBusMessage& call) { tree_.reply(call, {state()}); });
    tree_.onCall(CONTROL, QStringLiteral("SetPowered"), QStringLiteral("b"), [this](const QDBusMessage& call) {
        setPowered(call.arguments().value(0).toBool());
        tree_.reply(call);
    });
    tree_.onCall(CONTROL, QStringLiteral("Set"), QStringLiteral("ss"),
                 withRig([this](Device& device, const QDBusMessage& call) {
                     // Text that is not a JSON object parses to an empty object. The reply
                     // describes the rig after the settings are applied.
                     const QJsonObject settings =
                         QJsonDocument::fromJson(call.arguments().value(1).toString().toUtf8()).object();
                     sim::applyRigSettings(*device.peripheral, settings);
                     tree_.reply(call, {json(sim::describeRig(*device.peripheral))});
                 }));
    tree_.onCall(CONTROL, QStringLiteral("Drop"), QStringLiteral("s"),
                 withRig([this](Device& device, const QDBusMessage& call) {
                     // Only the link is dropped; the Device1 object stays published.
                     device.peripheral->dropLink();
                     tree_.reply(call);
                 }));
    tree_.onCall(CONTROL, QStringLiteral("Remove"), QStringLiteral("s"),
                 withRig([this](Device& device, const QDBusMessage& call) {
                     // The device object and everything below it go, but the rig stays in
                     // devices_, so a later sighting publishes it again.
                     device.peripheral->dropLink();
                     tree_.remove(device.path);
                     tree_.reply(call);
                 }));
    tree_.onCall(CONTROL, QStringLiteral("SendStatus"), QStringLiteral("sd"),
                 withRig([this](Device& device, const QDBusMessage& call) {
                     // The temperature is passed on only when it is finite and positive; for
                     // example, 0 or NaN becomes nullopt.
                     const double temperature = call.arguments().value(1).toDouble();
                     const std::optional<qint64> sentAtUs = sim::sendStatusNow(
                         *device.peripheral,
                         std::isfinite(temperature) && temperature > 0 ? std::optional(temperature) : std::nullopt);
                     if (!sentAtUs)
                         return tree_.fail(call, FAILED, QStringLiteral("The rig is not reporting"));
                     // The timestamp is sent as a double because JSON numbers are doubles;
                     // microsecond counts below 2^53 stay exact.
                     tree_.reply(call, {json({{QStringLiteral("sentAtUs"), static_cast<double>(*sentAtUs)}})});
                 }));
}

} // namespace vorpin::bluez
