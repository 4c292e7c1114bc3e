/*
 * Adapts BleBridge to the BleTransport interface. Requests go to the bridge with lower-cased
 * service and characteristic ids, except requestDevice, which goes to the DeviceChooser. The
 * bridge's scanResult, notification and disconnected signals come back through callbacks stored
 * here: one scan callback, one drop callback per device id and one notify handler per
 * characteristic key. Each is stored before its bridge call and removed again when that call
 * fails.
 */
#include "ble/HostTransport.h"

#include "ble/CharacteristicKey.h"

namespace vorpin {
namespace {

// The bridge and the chooser always receive lower-case ids, the same form characteristicKey builds
// its keys from.
QStringList lowerCased(const QStringList& ids) {
    QStringList lower;
    lower.reserve(ids.size());
    for (const QString& id : ids)
        lower << id.toLower();
    return lower;
}

} // namespace

HostTransport::HostTransport(BleBridge& bridge, DeviceChooser& chooser, QObject* parent)
    : QObject(parent), bridge_(bridge), chooser_(chooser) {
    QObject::connect(&bridge_, &BleBridge::scanResult, this, &HostTransport::onScanResult);
    QObject::connect(&bridge_, &BleBridge::notification, this, &HostTransport::onNotification);
    QObject::connect(&bridge_, &BleBridge::disconnected, this, &HostTransport::onDisconnected);
}

QCoro::Task<Status> HostTransport::initialize() {
    co_return bridge_.init();
}

QCoro::Task<Status> HostTransport::requestLEScan(QStringList services, ScanCallback onResult) {
    // Stored before scanStart and dropped again if the start fails, so a failed scan leaves no
    // callback behind.
    scanCallback_ = std::move(onResult);
    Status started = bridge_.scanStart(lowerCased(services));
    if (!started)
        scanCallback_ = nullptr;
    co_return started;
}

QCoro::Task<> HostTransport::stopLEScan() {
    scanCallback_ = nullptr;
    bridge_.scanStop();
    co_return;
}

// optionalServices is ignored; only the listed services are handed to the chooser.
QCoro::Task<Result<BleDevice>> HostTransport::requestDevice(QStringList services, QStringList) {
    co_return co_await chooser_.choose(lowerCased(services));
}

QCoro::Task<Status> HostTransport::connect(QString deviceId, DropCallback onDrop, std::optional<int> timeoutMs) {
    // A connect without onDrop registers nothing, so any earlier callback for that device stays in
    // place.
    if (onDrop)
        dropCallbacks_.insert(deviceId, std::move(onDrop));
    // A nullopt timeout becomes DEFAULT_CONNECT_TIMEOUT_MS, which is 10000 ms.
    const Status connected = co_await bridge_.connect(deviceId, timeoutMs.value_or(DEFAULT_CONNECT_TIMEOUT_MS));
    if (!connected)
        dropCallbacks_.remove(deviceId);
    co_return connected;
}

QCoro::Task<> HostTransport::disconnect(QString deviceId) {
    co_await bridge_.disconnect(std::move(deviceId));
}

// Always yields an empty list, whatever ids are asked for.
QCoro::Task<QList<BleDevice>> HostTransport::getDevices(QStringList) {
    co_return QList<BleDevice>{};
}

QCoro::Task<Status> HostTransport::startNotifications(QString deviceId, QString service, QString characteristic,
                                                      NotifyHandler handler) {
    const QString key = characteristicKey(deviceId, service, characteristic);
    notifyHandlers_.insert(key, std::move(handler)); // before subscribing: the first report may come at once
    const Status subscribed =
        co_await bridge_.startNotifications(std::move(deviceId), service.toLower(), characteristic.toLower());
    if (!subscribed)
        notifyHandlers_.remove(key);
    co_return subscribed;
}

QCoro::Task<Status> HostTransport::stopNotifications(QString deviceId, QString service, QString characteristic) {
    // The handler is removed first, so a notification that arrives while the bridge unsubscribes
    // is dropped here.
    notifyHandlers_.remove(characteristicKey(deviceId, service, characteristic));
    co_return co_await bridge_.stopNotifications(std::move(deviceId), service.toLower(), characteristic.toLower());
}

QCoro::Task<Status> HostTransport::write(QString deviceId, QString service, QString characteristic, QByteArray value) {
    co_return co_await bridge_.write(std::move(deviceId), service.toLower(), characteristic.toLower(),
                                     std::move(value));
}

QCoro::Task<Result<QByteArray>> HostTransport::read(QString deviceId, QString service, QString characteristic) {
    co_return co_await bridge_.read(std::move(deviceId), service.toLower(), characteristic.toLower());
}

// No stored callback means no scan was asked for, or it was stopped or failed. Such results are
// dropped.
void HostTransport::onScanResult(const BleScanEvent& event) const {
    if (!scanCallback_)
        return;
    const ScanCallback callback = scanCallback_; // it may stop the scan while it runs
    // The device name falls back to an empty string, while localName keeps nullopt when the name
    // is unknown.
    callback(
        BleScanResult{BleDevice{event.deviceId, event.name.value_or(QString())}, event.name, event.rssi, event.uuids});
}

void HostTransport::onNotification(const QString& deviceId, const QString& service, const QString& characteristic,
                                   const QByteArray& value) const {
    const auto it = notifyHandlers_.constFind(characteristicKey(deviceId, service, characteristic));
    if (it == notifyHandlers_.constEnd())
        return;
    const NotifyHandler handler = *it; // it may unsubscribe while it runs
    handler(value);
}

void HostTransport::onDisconnected(const QString& deviceId) {
    // take() removes the callback, so a second drop of the same device without a new connect calls
    // nothing.
    const DropCallback onDrop = dropCallbacks_.take(deviceId);
    notifyHandlers_.removeIf([&](const auto& entry) { return isKeyOfDevice(entry.key(), deviceId); });
    if (onDrop)
        onDrop(deviceId);
}

} // namespace vorpin
