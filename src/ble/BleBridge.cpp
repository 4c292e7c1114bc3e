/*
 * Implements the bridge's Bluetooth LE central operations on an adapter taken lazily from the
 * backend, with devices addressed by text ids. Adapter events come back through onAdapterEvent,
 * which reports seen devices while a bridge scan runs and drops connections whose device went
 * away. connect finds or searches for the peripheral, then links and discovers services under a
 * deadline. It stores the result in connections_ with a forwarder that re-emits its notifications
 * as signals. read, write and the notification calls look up a characteristic of a stored
 * connection and wait on each operation only up to a fixed limit, turning a timeout into a
 * failure.
 */
#include "ble/BleBridge.h"

#include "ble/BleUuid.h"

#include <algorithm>

namespace vorpin {
namespace {

const QString NO_ADAPTER = QStringLiteral("No Bluetooth adapter found");
const QString NOT_CONNECTED = QStringLiteral("Not connected");

// Keeps the advertised order of the service UUIDs, in bleUuidText form, for the scan event.
QStringList uuidTexts(const QList<QBluetoothUuid>& uuids) {
    QStringList texts;
    texts.reserve(uuids.size());
    for (const QBluetoothUuid& uuid : uuids)
        texts << bleUuidText(uuid);
    return texts;
}

} // namespace

BleBridge::BleBridge(BleBackend& backend, Scheduler& scheduler, QObject* parent)
    : QObject(parent), backend_(backend), scheduler_(scheduler) {}

// Clears the handler so the shared adapter, if it outlives the bridge, stops calling into this
// object.
BleBridge::~BleBridge() {
    if (adapter_)
        adapter_->setEventHandler({});
}

// Creating the adapter never waits, so two first uses cannot race into two adapters.
Status BleBridge::ensureAdapter() {
    // Once obtained, the adapter is kept. A null from the backend leaves adapter_ empty, so the
    // next call asks again.
    if (adapter_)
        return Status::ok();
    std::shared_ptr<BleAdapter> adapter = backend_.firstAdapter();
    if (!adapter)
        return Status::fail(NO_ADAPTER);
    adapter_ = std::move(adapter);
    // The handler captures this; the destructor clears it again.
    adapter_->setEventHandler([this](const BleAdapterEvent& event) { onAdapterEvent(event); });
    return Status::ok();
}

void BleBridge::onAdapterEvent(const BleAdapterEvent& event) {
    switch (event.kind) {
    case BleAdapterEvent::Kind::Disconnected: {
        // Match on the device rather than on the text: a connection stored under another
        // letter case of the id must still hear about its drop.
        QStringList dropped;
        // Keys are collected first and dropped afterwards, because dropConnection erases from
        // connections_ and would invalidate this iterator.
        for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
            if (it->peripheral->id() == event.deviceId || it.key() == event.deviceId)
                dropped << it.key();
        }
        for (const QString& key : dropped)
            dropConnection(key);
        break;
    }
    case BleAdapterEvent::Kind::DeviceSeen:
        reportSeen(event.deviceId);
        break;
    }
}

void BleBridge::reportSeen(const QString& deviceId) {
    if (!scanFilter_)
        return; // no bridge scan: the connect search's own scan reports nothing
    const QList<QBluetoothUuid> filter = *scanFilter_;
    // adapter_ is set here, because only scanStart sets scanFilter_, and it does so after
    // ensureAdapter succeeded.
    const std::shared_ptr<BlePeripheral> peripheral = adapter_->peripheral(deviceId);
    if (!peripheral)
        return;
    const std::optional<BleAdvertisement> ad = peripheral->advertisement();
    if (!ad)
        return;
    // An empty filter lets every device through. Otherwise the advertisement must list at least
    // one filter service: filter {A} passes an ad with {B, A} and drops one with no services.
    const bool wanted = filter.isEmpty() || std::any_of(ad->services.begin(), ad->services.end(),
                                                        [&](const QBluetoothUuid& s) { return filter.contains(s); });
    if (!wanted)
        return;
    emit scanResult(BleScanEvent{deviceId, ad->localName, ad->rssi, uuidTexts(ad->services)});
}

void BleBridge::dropConnection(const QString& deviceId) {
    auto it = connections_.find(deviceId);
    if (it == connections_.end())
        return;
    // The entry is copied before erasing so its forwarder is still held for reset(). disconnected
    // is emitted only after the map changed, so a slot already sees the connection gone.
    const Connection entry = *it;
    connections_.erase(it);
    entry.forwarder->reset();
    emit disconnected(deviceId);
}

Status BleBridge::init() {
    return ensureAdapter();
}

Status BleBridge::scanStart(const QStringList& services) {
    if (Status ready = ensureAdapter(); !ready)
        return ready;
    QList<QBluetoothUuid> filter;
    // Any bad UUID text returns before the filter is touched, so a scan already running keeps its
    // old filter.
    for (const QString& text : services) {
        Result<QBluetoothUuid> uuid = parseBleUuid(text);
        if (!uuid)
            return Status::fail(uuid.error());
        filter << uuid.value();
    }
    // If startScan fails, the filter is cleared again so isScanning() reports false.
    scanFilter_ = filter;
    Status started = adapter_->startScan();
    if (!started)
        scanFilter_.reset();
    return started;
}

void BleBridge::scanStop() {
    // With no bridge scan running this does nothing, so a connect search's own scan is left alone.
    if (!std::exchange(scanFilter_, std::nullopt))
        return;
    if (!ensureAdapter())
        return;
    adapter_->stopScan();
}

std::shared_ptr<BlePeripheral> BleBridge::findPeripheral(const QString& deviceId) const {
    // The match ignores letter case and the first match in the adapter's list wins. Callers have
    // already made sure adapter_ is set.
    const QList<std::shared_ptr<BlePeripheral>> all = adapter_->peripherals();
    const auto it = std::find_if(all.begin(), all.end(), [&](const std::shared_ptr<BlePeripheral>& p) {
        return p->id().compare(deviceId, Qt::CaseInsensitive) == 0;
    });
    return it == all.end() ? nullptr : *it;
}

// The device is not known yet: look for it until the deadline, scanning quietly unless a
// bridge scan is already looking.
QCoro::Task<std::shared_ptr<BlePeripheral>> BleBridge::searchPeripheral(QString deviceId, qint64 deadline) {
    // The search starts its own scan only when no bridge scan runs, and ownScan records whether it
    // must stop that scan afterwards.
    const bool ownScan = !scanFilter_ && adapter_->startScan().isOk();
    std::shared_ptr<BlePeripheral> found;
    // Polls every SEARCH_POLL_MS; with 150 ms left, the last sleep is 150, not 200.
    while (!found && scheduler_.nowMs() < deadline) {
        co_await scheduler_.sleep(std::min(SEARCH_POLL_MS, deadline - scheduler_.nowMs())); // ends on the deadline
        found = findPeripheral(deviceId);
    }
    if (ownScan && !scanFilter_)
        adapter_->stopScan(); // a bridge scan started meanwhile keeps running
    co_return found;
}

QCoro::Task<Status> BleBridge::connect(QString deviceId, qint64 timeoutMs) {
    if (Status ready = ensureAdapter(); !ready)
        co_return ready;
    // A timeout below MIN_CONNECT_MS is raised to it (300 becomes 1000). The deadline bounds the
    // search and the connect.
    const qint64 deadline = scheduler_.nowMs() + std::max(timeoutMs, MIN_CONNECT_MS);
    // An id already stored counts as connected without touching the device; this key match is
    // exact, unlike findPeripheral's.
    if (connections_.contains(deviceId))
        co_return Status::ok();
    std::shared_ptr<BlePeripheral> peripheral = findPeripheral(deviceId);
    if (!peripheral)
        peripheral = co_await searchPeripheral(deviceId, deadline);
    if (!peripheral)
        co_return Status::fail(QStringLiteral("Device %1 not found").arg(deviceId));

    const Status linked = co_await link(peripheral, deadline);
    // A failed or timed-out link gets a disconnect, bounded in time, whose own result is ignored.
    if (!linked) {
        co_await boundedDisconnect(peripheral);
        co_return linked;
    }
    // A new entry replaces any stored one for this id on insert.
    auto forwarder = std::make_shared<BleSubscription>(startForwarder(*peripheral, deviceId));
    const auto previous = connections_.find(deviceId);
    if (previous != connections_.end())
        previous->forwarder->reset(); // a concurrent connect of the same id: the last one wins
    connections_.insert(deviceId, Connection{peripheral, forwarder});
    co_return Status::ok();
}

QCoro::Task<Status> BleBridge::link(std::shared_ptr<BlePeripheral> peripheral, qint64 deadline) {
    // The connect gets what is left of the deadline, but never less than MIN_CONNECT_MS, so a
    // search that used up the deadline still gets a 1000 ms attempt.
    const qint64 connectLimit = std::max(deadline - scheduler_.nowMs(), MIN_CONNECT_MS);
    // waitFor yields nullopt when the limit passes first, and a later answer is ignored.
    const std::optional<Status> connected = co_await peripheral->connect().waitFor(scheduler_, connectLimit);
    if (!connected)
        co_return Status::fail(QStringLiteral("Connection timed out"));
    if (!*connected)
        co_return *connected;
    // Discovery has its own fixed limit rather than the remaining deadline.
    const std::optional<Status> discovered =
        co_await peripheral->discoverServices().waitFor(scheduler_, DISCOVERY_LIMIT_MS);
    if (!discovered)
        co_return Status::fail(QStringLiteral("Service discovery timed out"));
    co_return *discovered;
}

QCoro::Task<> BleBridge::boundedDisconnect(std::shared_ptr<BlePeripheral> peripheral) {
    co_await peripheral->disconnect().waitFor(scheduler_, DISCONNECT_LIMIT_MS);
}

BleSubscription BleBridge::startForwarder(BlePeripheral& peripheral, const QString& deviceId) {
    // The id is captured as connect() stored it, so signals carry that exact text, with UUIDs in
    // bleUuidText form.
    return peripheral.notifications().listen([this, deviceId](const BleNotification& n) {
        emit notification(deviceId, bleUuidText(n.service), bleUuidText(n.characteristic), n.value);
    });
}

QCoro::Task<> BleBridge::disconnect(QString deviceId) {
    const auto entry = connections_.constFind(deviceId);
    if (entry != connections_.constEnd()) {
        // The pointer is copied out because the map can change while the disconnect is awaited.
        std::shared_ptr<BlePeripheral> peripheral = entry->peripheral;
        co_await boundedDisconnect(std::move(peripheral));
    } else if (ensureAdapter()) {
        std::shared_ptr<BlePeripheral> peripheral = findPeripheral(deviceId);
        if (peripheral && peripheral->isConnected())
            co_await boundedDisconnect(peripheral);
    }
    // dropConnection does nothing when the id is no longer stored, for example after a
    // Disconnected event during the await.
    dropConnection(deviceId);
}

Result<BleBridge::Target> BleBridge::findCharacteristic(const QString& deviceId, const QString& service,
                                                        const QString& characteristic) const {
    // Both UUID texts are parsed before the connection lookup, so a malformed UUID is reported
    // even for a device that is not connected.
    const Result<QBluetoothUuid> serviceId = parseBleUuid(service);
    if (!serviceId)
        return Result<Target>::fail(serviceId.error());
    const Result<QBluetoothUuid> characteristicId = parseBleUuid(characteristic);
    if (!characteristicId)
        return Result<Target>::fail(characteristicId.error());
    const auto entry = connections_.constFind(deviceId);
    if (entry == connections_.constEnd())
        return Result<Target>::fail(NOT_CONNECTED);
    // Only the stored peripheral's characteristics are searched. Both UUIDs must match, since one
    // characteristic UUID can appear under several services.
    for (const BleCharacteristic& c : entry->peripheral->characteristics()) {
        if (c.uuid == characteristicId.value() && c.service == serviceId.value())
            return Result<Target>::ok(Target{entry->peripheral, c});
    }
    return Result<Target>::fail(QStringLiteral("Characteristic %1 not found in service %2")
                                    .arg(bleUuidText(characteristicId.value()), bleUuidText(serviceId.value())));
}

QCoro::Task<Result<QByteArray>> BleBridge::read(QString deviceId, QString service, QString characteristic) {
    const Result<Target> target = findCharacteristic(deviceId, service, characteristic);
    if (!target)
        co_return Result<QByteArray>::fail(target.error());
    const auto& [peripheral, c] = target.value();
    const std::optional<Result<QByteArray>> value =
        co_await peripheral->read(c).waitFor(scheduler_, OPERATION_LIMIT_MS);
    if (!value)
        co_return Result<QByteArray>::fail(QStringLiteral("Read timed out"));
    co_return *value;
}

QCoro::Task<Status> BleBridge::write(QString deviceId, QString service, QString characteristic, QByteArray value) {
    const Result<Target> target = findCharacteristic(deviceId, service, characteristic);
    if (!target)
        co_return Status::fail(target.error());
    const auto& [peripheral, c] = target.value();
    // A write uses the with-response type only when the characteristic declares that property.
    const BleWriteType type = c.writeWithResponse ? BleWriteType::WithResponse : BleWriteType::WithoutResponse;
    const std::optional<Status> written =
        co_await peripheral->write(c, value, type).waitFor(scheduler_, OPERATION_LIMIT_MS);
    if (!written)
        co_return Status::fail(QStringLiteral("Write timed out"));
    co_return *written;
}

QCoro::Task<Status> BleBridge::startNotifications(QString deviceId, QString service, QString characteristic) {
    co_return co_await setNotifications(std::move(deviceId), std::move(service), std::move(characteristic), true);
}

QCoro::Task<Status> BleBridge::stopNotifications(QString deviceId, QString service, QString characteristic) {
    co_return co_await setNotifications(std::move(deviceId), std::move(service), std::move(characteristic), false);
}

QCoro::Task<Status> BleBridge::setNotifications(QString deviceId, QString service, QString characteristic,
                                                bool enabled) {
    const Result<Target> target = findCharacteristic(deviceId, service, characteristic);
    if (!target)
        co_return Status::fail(target.error());
    const auto& [peripheral, c] = target.value();
    const std::optional<Status> done =
        co_await peripheral->setNotifications(c, enabled).waitFor(scheduler_, OPERATION_LIMIT_MS);
    // The timeout message names the direction asked for.
    if (!done)
        co_return Status::fail(enabled ? QStringLiteral("Subscribe timed out")
                                       : QStringLiteral("Unsubscribe timed out"));
    co_return *done;
}

} // namespace vorpin
