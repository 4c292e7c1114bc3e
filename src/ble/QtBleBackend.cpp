/*
 * Implements the Bluetooth adapter and peripheral on top of QtBluetooth. QtBleAdapter runs a
 * discovery agent, keeps one QtBlePeripheral per id it has seen, and reports DeviceSeen and
 * Disconnected events to its handler. Each peripheral owns a QLowEnergyController created by
 * connect() and turns its signals into Completions. connect, discovery and disconnect each have at
 * most one pending completion that repeated calls share. Reads, writes and descriptor writes queue
 * per service and are answered oldest first, and the end of a link fails everything pending.
 */
#include "ble/QtBleBackend.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QMetaEnum>

namespace vorpin {
namespace {

// Builds a Completion that is already answered, for outcomes known without asking QtBluetooth,
// such as a read while disconnected.
template <class T> Completion<T> completed(T value) {
    Completion<T> done;
    done.complete(std::move(value));
    return done;
}

// The text is the enum key taken from Qt's meta-object; for example, CharacteristicReadError gives
// "CharacteristicReadError".
QString serviceErrorText(QLowEnergyService::ServiceError error) {
    return QString::fromLatin1(QMetaEnum::fromType<QLowEnergyService::ServiceError>().valueToKey(error));
}

// Answers the oldest pending operation of the service (for the characteristic when given).
template <class T>
void answerFirst(QHash<QBluetoothUuid, QList<T>>& queues, const QBluetoothUuid& service,
                 const std::optional<QBluetoothUuid>& characteristic, const auto& value) {
    // With no queue for the service nothing is pending there, and the signal is ignored.
    auto it = queues.find(service);
    if (it == queues.end())
        return;
    for (qsizetype i = 0; i < it->size(); ++i) {
        // Without a characteristic the first entry of the service's queue matches, because service
        // errors name no characteristic.
        if (!characteristic || (*it)[i].characteristic == *characteristic) {
            const auto done = (*it)[i].done;
            // The entry leaves the queue before complete() runs, so whatever complete() triggers
            // cannot answer the same entry twice.
            it->removeAt(i);
            done.complete(value);
            return;
        }
    }
}

} // namespace

// Only the first local adapter is used. Having no adapter yields nullptr.
std::shared_ptr<BleAdapter> QtBleBackend::firstAdapter() {
    // Without a Bluetooth daemon this returns an empty list at once (no hang).
    const QList<QBluetoothHostInfo> hosts = QBluetoothLocalDevice::allDevices();
    if (hosts.isEmpty())
        return nullptr;
    return std::make_shared<QtBleAdapter>(hosts.first().address());
}

// ---- peripheral -------------------------------------------------------------------------------

QtBlePeripheral::QtBlePeripheral(QBluetoothDeviceInfo info, QBluetoothAddress localAdapter,
                                 std::function<void(const QString&)> onDisconnected,
                                 std::function<void(const QString&)> onForgotten)
    : info_(std::move(info)), localAdapter_(std::move(localAdapter)), onDisconnected_(std::move(onDisconnected)),
      onForgotten_(std::move(onForgotten)) {}

// Destroying a peripheral also ends its link and schedules its controller for deletion.
QtBlePeripheral::~QtBlePeripheral() {
    dropController();
}

// Linux reports addresses; macOS hides them and gives a per-computer device UUID instead.
QString QtBlePeripheral::idOf(const QBluetoothDeviceInfo& info) {
#ifdef Q_OS_DARWIN
    return info.deviceUuid().toString(QUuid::WithoutBraces);
#else
    return info.address().toString();
#endif
}

// Always yields a value. Fields whose data is unknown stay empty.
std::optional<BleAdvertisement> QtBlePeripheral::advertisement() const {
    BleAdvertisement ad;
    if (!info_.name().isEmpty())
        ad.localName = info_.name();
    if (info_.rssi() != 0) // BlueZ gives 0 for devices it has not heard yet
        ad.rssi = info_.rssi();
    ad.services = info_.serviceUuids();
    return ad;
}

void QtBlePeripheral::dropController() {
    if (!controller_)
        return;
    // Signals are cut before disconnectFromDevice, so the controller's disconnect does not reach
    // onLinkEnded. dropController itself answers no pending completion.
    for (QLowEnergyService* service : std::as_const(services_))
        QObject::disconnect(service, nullptr, this, nullptr);
    // The service objects are children of the controller and go with it, so only the pointers are
    // cleared here.
    services_.clear();
    QObject::disconnect(controller_, nullptr, this, nullptr);
    controller_->disconnectFromDevice();
    controller_->deleteLater(); // never delete it inside one of its own signals
    controller_.clear();
}

Completion<Status> QtBlePeripheral::connect() {
    // An existing link is answered at once.
    if (connected_)
        return completed(Status::ok());
    // A connect already in progress shares its pending completion with this caller.
    if (connecting_)
        return *connecting_;
    // Any controller left over from an earlier link is discarded before a new one is created for
    // this device and local adapter.
    dropController();
    controller_ = QLowEnergyController::createCentral(info_, localAdapter_, this);
    // The signals are wired and connecting_ is set before connectToDevice, so even a synchronous
    // failure inside that call answers done.
    wireController();
    const Completion<Status> done;
    connecting_ = done;
    controller_->connectToDevice(); // may fail synchronously, inside this call
    return done;
}

void QtBlePeripheral::wireController() {
    QLowEnergyController* c = controller_;
    QObject::connect(c, &QLowEnergyController::connected, this, [this] {
        // connected_ is what serviceFor and discoverServices check before they do anything.
        connected_ = true;
        if (auto done = std::exchange(connecting_, std::nullopt))
            done->complete(Status::ok());
    });
    QObject::connect(c, &QLowEnergyController::errorOccurred, this, [this, c](QLowEnergyController::Error error) {
        const Status failure = Status::fail(c->errorString());
        // UnknownRemoteDeviceError makes the adapter forget this device, so a later lookup
        // rediscovers it.
        if (error == QLowEnergyController::UnknownRemoteDeviceError && onForgotten_)
            onForgotten_(id());
        // A controller error answers only the connect and discovery waiters.
        if (auto done = std::exchange(connecting_, std::nullopt))
            done->complete(failure);
        if (auto done = std::exchange(discovering_, std::nullopt))
            done->complete(failure);
    });
    QObject::connect(c, &QLowEnergyController::discoveryFinished, this, &QtBlePeripheral::onServicesFound);
    // Both disconnected() and the UnconnectedState change lead to onLinkEnded, so it may run twice
    // for one link end.
    QObject::connect(c, &QLowEnergyController::disconnected, this, &QtBlePeripheral::onLinkEnded);
    // Cancelling a connect that has not finished ends in UnconnectedState without disconnected().
    QObject::connect(c, &QLowEnergyController::stateChanged, this, [this](QLowEnergyController::ControllerState s) {
        if (s == QLowEnergyController::UnconnectedState)
            onLinkEnded();
    });
}

void QtBlePeripheral::onLinkEnded() {
    // Because of the exchange, the second run of a pair, such as disconnected() followed by
    // UnconnectedState, sees false and does not report again.
    const bool wasConnected = std::exchange(connected_, false);
    failAll(LINK_LOST_ERROR);
    if (auto done = std::exchange(disconnecting_, std::nullopt))
        done->complete(Status::ok());
    // Only a link that had been up is reported. A connect that failed is told through its
    // completion alone.
    if (wasConnected && onDisconnected_)
        onDisconnected_(id());
}

void QtBlePeripheral::failAll(const QString& error) {
    const Status failure = Status::fail(error);
    if (auto done = std::exchange(connecting_, std::nullopt))
        done->complete(failure);
    if (auto done = std::exchange(discovering_, std::nullopt))
        done->complete(failure);
    // Each queue map is swapped out before anything is completed, so operations started by a
    // completion land in fresh queues.
    for (const auto& queue : std::exchange(reads_, {}))
        for (const auto& pending : queue)
            pending.done.complete(Result<QByteArray>::fail(error));
    for (auto* queues : {&writes_, &descriptorWrites_})
        for (const auto& queue : std::exchange(*queues, {}))
            for (const auto& pending : queue)
                pending.done.complete(failure);
}

Completion<Status> QtBlePeripheral::discoverServices() {
    // Discovery needs a live link; otherwise it fails at once with LINK_LOST_ERROR.
    if (!connected_ || !controller_)
        return completed(Status::fail(LINK_LOST_ERROR));
    if (discovering_)
        return *discovering_;
    const Completion<Status> done;
    discovering_ = done;
    controller_->discoverServices();
    return done;
}

void QtBlePeripheral::onServicesFound() {
    if (!controller_)
        return;
    const QList<QBluetoothUuid> uuids = controller_->services();
    // Counts down as each service settles. For example, with 3 services where createServiceObject
    // refuses one, the count drops to 2 here, and the second RemoteServiceDiscovered change
    // completes discovery.
    servicesPending_ = static_cast<int>(uuids.size());
    for (const QBluetoothUuid& uuid : uuids) {
        QLowEnergyService* service = controller_->createServiceObject(uuid, controller_);
        if (!service) {
            --servicesPending_;
            continue;
        }
        services_.insert(uuid, service);
        wireService(service);
        // SkipValueDiscovery fetches characteristics and descriptors but leaves their values
        // unread.
        service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    }
    // A device with no services, or none that could be created, finishes discovery right here.
    if (servicesPending_ == 0)
        if (auto done = std::exchange(discovering_, std::nullopt))
            done->complete(Status::ok());
}

void QtBlePeripheral::wireService(QLowEnergyService* service) {
    const QBluetoothUuid serviceId = service->serviceUuid();
    QObject::connect(service, &QLowEnergyService::stateChanged, this,
                     [this, service](QLowEnergyService::ServiceState s) { onServiceState(service, s); });
    QObject::connect(service, &QLowEnergyService::errorOccurred, this,
                     [this, service](QLowEnergyService::ServiceError e) { onServiceError(service, e); });
    QObject::connect(service, &QLowEnergyService::characteristicChanged, this,
                     [this, serviceId](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                         // Notifications and indications both arrive as characteristicChanged and
                         // are passed synchronously to every listener of the stream.
                         notifications_.publish(BleNotification{serviceId, ch.uuid(), value});
                     });
    QObject::connect(service, &QLowEnergyService::characteristicRead, this,
                     [this, serviceId](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                         // A successful read answers the oldest pending read of that same
                         // characteristic in this service.
                         answerFirst(reads_, serviceId, ch.uuid(), Result<QByteArray>::ok(value));
                     });
    QObject::connect(service, &QLowEnergyService::characteristicWritten, this,
                     [this, serviceId](const QLowEnergyCharacteristic& ch, const QByteArray&) {
                         answerFirst(writes_, serviceId, ch.uuid(), Status::ok());
                     });
    QObject::connect(service, &QLowEnergyService::descriptorWritten, this,
                     [this, service, serviceId](const QLowEnergyDescriptor& d, const QByteArray&) {
                         // QtBluetooth names only the descriptor, so the owning characteristic is
                         // found by comparing each characteristic's configuration descriptor.
                         for (const QLowEnergyCharacteristic& ch : service->characteristics()) {
                             if (ch.clientCharacteristicConfiguration() == d)
                                 answerFirst(descriptorWrites_, serviceId, ch.uuid(), Status::ok());
                         }
                     });
}

void QtBlePeripheral::onServiceState(QLowEnergyService* service, QLowEnergyService::ServiceState state) {
    // State changes that come after discovery completed find discovering_ empty and are ignored.
    if (state != QLowEnergyService::RemoteServiceDiscovered || !discovering_)
        return;
    Q_UNUSED(service);
    if (--servicesPending_ <= 0)
        if (auto done = std::exchange(discovering_, std::nullopt))
            done->complete(Status::ok());
}

// QtBluetooth does not say which operation failed; the oldest one of that kind is the one.
void QtBlePeripheral::onServiceError(QLowEnergyService* service, QLowEnergyService::ServiceError error) {
    const QBluetoothUuid serviceId = service->serviceUuid();
    const QString text = serviceErrorText(error);
    // Read, write and descriptor-write errors each fail the oldest pending operation of that kind
    // in the service.
    switch (error) {
    case QLowEnergyService::CharacteristicReadError:
        answerFirst(reads_, serviceId, std::nullopt, Result<QByteArray>::fail(text));
        break;
    case QLowEnergyService::CharacteristicWriteError:
        answerFirst(writes_, serviceId, std::nullopt, Status::fail(text));
        break;
    case QLowEnergyService::DescriptorWriteError:
        answerFirst(descriptorWrites_, serviceId, std::nullopt, Status::fail(text));
        break;
    default:
        // Any other error during discovery, for a service not yet discovered, counts that service
        // as settled. It is removed from services_, so one unreadable service neither blocks
        // discovery nor fails it.
        if (discovering_ && service->state() != QLowEnergyService::RemoteServiceDiscovered) {
            services_.remove(serviceId); // a service whose details cannot be read is left out
            onServiceState(service, QLowEnergyService::RemoteServiceDiscovered);
        }
        break;
    }
}

QList<BleCharacteristic> QtBlePeripheral::characteristics() const {
    QList<BleCharacteristic> list;
    // Services whose discovery did not finish are skipped, so callers never see their
    // characteristics.
    for (QLowEnergyService* service : services_) {
        if (service->state() != QLowEnergyService::RemoteServiceDiscovered)
            continue;
        for (const QLowEnergyCharacteristic& ch : service->characteristics())
            list << BleCharacteristic{service->serviceUuid(), ch.uuid(),
                                      ch.properties().testFlag(QLowEnergyCharacteristic::Write)};
    }
    return list;
}

QLowEnergyService* QtBlePeripheral::serviceFor(const BleCharacteristic& characteristic) const {
    // Yields null when disconnected, when the service was never discovered or was left out, or
    // when it lacks the characteristic. Callers then fail with LINK_LOST_ERROR.
    if (!connected_)
        return nullptr;
    QLowEnergyService* service = services_.value(characteristic.service);
    return service && service->characteristic(characteristic.uuid).isValid() ? service : nullptr;
}

Completion<Result<QByteArray>> QtBlePeripheral::read(const BleCharacteristic& characteristic) {
    QLowEnergyService* service = serviceFor(characteristic);
    if (!service)
        return completed(Result<QByteArray>::fail(LINK_LOST_ERROR));
    const Completion<Result<QByteArray>> done;
    // Queued before the read is issued, so a result that is signalled promptly still finds its
    // entry.
    reads_[characteristic.service].append({characteristic.uuid, done});
    service->readCharacteristic(service->characteristic(characteristic.uuid));
    return done;
}

Completion<Status> QtBlePeripheral::write(const BleCharacteristic& characteristic, const QByteArray& value,
                                          BleWriteType type) {
    QLowEnergyService* service = serviceFor(characteristic);
    if (!service)
        return completed(Status::fail(LINK_LOST_ERROR));
    const QLowEnergyCharacteristic ch = service->characteristic(characteristic.uuid);
    if (type == BleWriteType::WithoutResponse) {
        // QtBluetooth confirms only writes with response; this one is done once handed over.
        service->writeCharacteristic(ch, value, QLowEnergyService::WriteWithoutResponse);
        return completed(Status::ok());
    }
    const Completion<Status> done;
    // Answered later through characteristicWritten or a CharacteristicWriteError for this service.
    writes_[characteristic.service].append({characteristic.uuid, done});
    service->writeCharacteristic(ch, value, QLowEnergyService::WriteWithResponse);
    return done;
}

Completion<Status> QtBlePeripheral::setNotifications(const BleCharacteristic& characteristic, bool enabled) {
    QLowEnergyService* service = serviceFor(characteristic);
    if (!service)
        return completed(Status::fail(LINK_LOST_ERROR));
    const QLowEnergyCharacteristic ch = service->characteristic(characteristic.uuid);
    const QLowEnergyDescriptor cccd = ch.clientCharacteristicConfiguration();
    if (!cccd.isValid())
        return completed(Status::fail(QStringLiteral("Characteristic does not notify")));
    // Indication is used only when the characteristic cannot notify; one that supports both gets
    // notifications.
    const bool indicateOnly = !ch.properties().testFlag(QLowEnergyCharacteristic::Notify) &&
                              ch.properties().testFlag(QLowEnergyCharacteristic::Indicate);
    const QByteArray value = !enabled       ? QLowEnergyCharacteristic::CCCDDisable
                             : indicateOnly ? QLowEnergyCharacteristic::CCCDEnableIndication
                                            : QLowEnergyCharacteristic::CCCDEnableNotification;
    const Completion<Status> done;
    // The completion is answered when descriptorWritten matches this characteristic's
    // configuration descriptor.
    descriptorWrites_[characteristic.service].append({characteristic.uuid, done});
    service->writeDescriptor(cccd, value);
    return done;
}

Completion<Status> QtBlePeripheral::disconnect() {
    // With no controller, or one already unconnected, there is nothing to end, so the answer is
    // ok.
    if (!controller_ || controller_->state() == QLowEnergyController::UnconnectedState)
        return completed(Status::ok());
    if (disconnecting_)
        return *disconnecting_;
    const Completion<Status> done;
    disconnecting_ = done;
    // done is answered by onLinkEnded once the controller reports the link ended.
    controller_->disconnectFromDevice();
    return done;
}

// ---- adapter ----------------------------------------------------------------------------------

QtBleAdapter::QtBleAdapter(QBluetoothAddress address)
    : address_(std::move(address)), agent_(new QBluetoothDeviceDiscoveryAgent(address_, this)),
      local_(new QBluetoothLocalDevice(address_, this)) {
    // Switching Bluetooth off ends the system's scan; the one asked for goes on when it is back.
    QObject::connect(local_, &QBluetoothLocalDevice::hostModeStateChanged, this,
                     [this](QBluetoothLocalDevice::HostMode mode) {
                         // Any host mode other than powered off counts as Bluetooth being back.
                         if (mode != QBluetoothLocalDevice::HostPoweredOff)
                             resumeScan();
                     });
    agent_->setLowEnergyDiscoveryTimeout(0); // until stopped; repeats updates for signal strength
    // New devices and updates of known ones both go to onSeen, so each advertisement refresh
    // reports DeviceSeen again.
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleAdapter::onSeen);
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                     [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { onSeen(info); });
}

Status QtBleAdapter::startScan() {
    // An agent that is already running counts as started, and scanWanted_ is left as it was.
    if (agent_->isActive())
        return Status::ok();
    // Cleared first and set only on success, so a failed start leaves resumeScan nothing to
    // restart.
    scanWanted_ = false;
    QString failure;
    // failure is captured by reference; the connection is removed right after start(), while
    // failure is still in scope.
    const auto watch = QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                                        [this, &failure] { failure = agent_->errorString(); });
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod); // reports errors inside this call
    QObject::disconnect(watch);
    if (!failure.isEmpty())
        return Status::fail(failure);
    if (!agent_->isActive())
        return Status::fail(QStringLiteral("Scanning could not start"));
    scanWanted_ = true;
    return Status::ok();
}

// BlueZ ends discovery when the adapter goes off, while QtBluetooth's agent still counts itself
// active (its attempt to restart failed): start it afresh.
void QtBleAdapter::resumeScan() {
    if (!scanWanted_)
        return;
    if (agent_->isActive())
        agent_->stop();
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

Status QtBleAdapter::stopScan() {
    scanWanted_ = false;
    if (agent_->isActive())
        agent_->stop();
    return Status::ok();
}

void QtBleAdapter::onSeen(const QBluetoothDeviceInfo& info) {
    // Devices without a low-energy core configuration are ignored.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QString id = QtBlePeripheral::idOf(info);
    // A known id updates its existing peripheral, so that object and any link it holds are kept.
    auto it = peripherals_.find(id);
    if (it != peripherals_.end()) {
        (*it)->update(info);
    } else {
        // The callbacks hold a QPointer, so a shared peripheral that outlives this adapter calls
        // nothing once the adapter is gone.
        QPointer<QtBleAdapter> self(this);
        const auto onDisconnected = [self](const QString& deviceId) {
            if (self)
                self->emitEvent(BleAdapterEvent::Kind::Disconnected, deviceId);
        };
        const auto onForgotten = [self](const QString& deviceId) {
            if (self)
                self->forget(deviceId);
        };
        peripherals_.insert(id, std::make_shared<QtBlePeripheral>(info, address_, onDisconnected, onForgotten));
    }
    emitEvent(BleAdapterEvent::Kind::DeviceSeen, id);
}

// A device the system forgot is unknown here too, so that the next connect looks for it again
// instead of failing on it at once. It is called from the device's own signal: it lives on
// until the event loop comes round.
void QtBleAdapter::forget(const QString& deviceId) {
    // The queued lambda holds a copy of gone, so this reference is released only when that call
    // has run and the lambda is destroyed.
    std::shared_ptr<QtBlePeripheral> gone = peripherals_.take(deviceId);
    if (gone)
        QMetaObject::invokeMethod(
            this, [gone] {}, Qt::QueuedConnection);
}

void QtBleAdapter::emitEvent(BleAdapterEvent::Kind kind, const QString& deviceId) const {
    // Without a handler, events are dropped.
    if (handler_)
        handler_(BleAdapterEvent{kind, deviceId});
}

QList<std::shared_ptr<BlePeripheral>> QtBleAdapter::peripherals() const {
    QList<std::shared_ptr<BlePeripheral>> list;
    // The order follows QHash iteration, which Qt does not define.
    for (const auto& p : peripherals_)
        list << p;
    return list;
}

std::shared_ptr<BlePeripheral> QtBleAdapter::peripheral(const QString& deviceId) const {
    // An unknown id yields nullptr.
    return peripherals_.value(deviceId);
}

} // namespace vorpin
