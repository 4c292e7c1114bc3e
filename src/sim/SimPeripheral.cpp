/*
 * Simulates one rig as a BLE peripheral: advertisement data, a connect/disconnect state machine,
 * and a GATT view with write, notify and firmware characteristics. Delayed steps run through
 * later() on the scheduler. A weak token makes them skip once the peripheral is destroyed.
 * Operations that owe a later answer sit in waiting_ under a key and carry the link epoch they
 * started on. endLink fails them all, bumps the epoch so their timers do nothing, and reports
 * Disconnected. Reports from the rig reach subscribers only while connected and subscribed.
 */
#include "sim/SimPeripheral.h"

#include "rig/RigGatt.h"

#include <QUuid>

namespace vorpin::sim {
namespace {

const QString WRITE_REFUSED = QStringLiteral("Write not permitted");
const QString CONNECT_REFUSED = QStringLiteral("Connection refused");

QBluetoothUuid uuid(const QString& text) {
    return QBluetoothUuid(QUuid::fromString(text));
}

// An already completed Completion, for answers given without delay.
template <class T> Completion<T> completed(T value) {
    Completion<T> done;
    done.complete(std::move(value));
    return done;
}

// A characteristic matches by UUID and service together.
bool same(const BleCharacteristic& a, const BleCharacteristic& b) {
    return a.uuid == b.uuid && a.service == b.service;
}

} // namespace

SimPeripheral::SimPeripheral(Scheduler& scheduler, QString deviceId, std::unique_ptr<SimRig> rig, int baseRssi)
    : scheduler_(scheduler), id_(std::move(deviceId)), rig_(std::move(rig)), baseRssi_(baseRssi), rssi_(baseRssi),
      random_(static_cast<quint32>(qHash(id_))) {
    const QString& type = rig_->identity().type;
    const rig::GattLayout& layout = rig::layoutFor(type);
    // The Switch 2 declares writes with response on its command characteristic; the Go takes
    // them without response only.
    write_ = {uuid(layout.rigService), uuid(layout.writeChar), type == rig::SWITCH2};
    notify_ = {uuid(layout.rigService), uuid(layout.notifyChar), false};
    firmware_ = {uuid(rig::DEVICE_INFO_SERVICE), uuid(rig::FIRMWARE_CHAR), false};
    scanService_ = uuid(layout.scanService);
    // The sink captures this, so the destructor clears it.
    rig_->setReportSink([this](const QByteArray& report) {
        if (connected_ && subscribed_)
            notifications_.publish(BleNotification{notify_.service, notify_.uuid, report});
    });
}

SimPeripheral::~SimPeripheral() {
    rig_->setReportSink({});
}

void SimPeripheral::later(qint64 delayMs, std::function<void()> fn) {
    // Scheduled calls check the token. Work due after destruction is dropped, along with its use
    // of this.
    std::weak_ptr<int> alive = alive_;
    scheduler_.callAfter(delayMs, [alive, fn = std::move(fn)] {
        if (alive.lock())
            fn();
    });
}

std::optional<BleAdvertisement> SimPeripheral::advertisement() const {
    BleAdvertisement ad;
    // An empty name gives an advertisement without a local name.
    if (!rig_->identity().name.isEmpty())
        ad.localName = rig_->identity().name;
    ad.rssi = rssi_;
    ad.services = {scanService_};
    return ad;
}

void SimPeripheral::moveSignal() {
    // bounded(-3, 4) yields -3..3. With a base of -60, the RSSI wanders within -68..-52.
    rssi_ = std::clamp(rssi_ + random_.bounded(-3, 4), baseRssi_ - 8, baseRssi_ + 8);
}

// ---- link -------------------------------------------------------------------------------------

Completion<Status> SimPeripheral::connect() {
    // Connecting again while linked succeeds at once. A connect already in progress hands back its
    // own completion.
    if (connected_)
        return completed(Status::ok());
    if (connecting_)
        return *connecting_;
    if (!radioOn_)
        return completed(Status::fail(POWERED_OFF_ERROR));
    const Completion<Status> done;
    connecting_ = done;
    // Out of range no timer starts. setInRange(true) schedules it later.
    if (inRange_)
        later(CONNECT_MS, [this] { finishConnect(); });
    return done; // out of range: pending until the rig comes back or the caller gives up
}

void SimPeripheral::finishConnect() {
    // Skips a timer whose connect was cancelled, whose rig left range, or that a second schedule
    // already finished.
    if (!connecting_ || !inRange_ || connected_)
        return;
    const Completion<Status> done = *std::exchange(connecting_, std::nullopt);
    if (refuseConnects_) {
        done.complete(Status::fail(CONNECT_REFUSED));
        return;
    }
    connected_ = true;
    done.complete(Status::ok());
}

Completion<Status> SimPeripheral::pending(qint64 delayMs, std::function<Status()> work) {
    // Each owed answer has its own key, so the timer can find and remove it.
    const quint64 key = nextWaitingKey_++;
    const Completion<Status> done;
    waiting_.emplace(key, done);
    later(delayMs, [this, key, epoch = linkEpoch_, work = std::move(work)] {
        const auto it = waiting_.find(key);
        // If endLink already failed the answer, the late work does nothing; a delayed write is not
        // delivered.
        if (epoch != linkEpoch_ || it == waiting_.end())
            return; // the link that owed this answer is gone, and said so
        const Completion<Status> owed = it->second;
        waiting_.erase(it);
        owed.complete(work());
    });
    return done;
}

void SimPeripheral::endLink() {
    if (!connected_)
        return;
    // State is cleared before owed answers fail, so their continuations see a dead link.
    connected_ = false;
    discovered_ = false;
    subscribed_ = false;
    ++linkEpoch_;
    rig_->stopReporting();
    // Taken out before completing, so continuations that add new waits are not wiped.
    for (const auto& [key, owed] : std::exchange(waiting_, {}))
        owed.complete(Status::fail(LINK_LOST_ERROR));
    if (onEvent_)
        onEvent_(BleAdapterEvent{BleAdapterEvent::Kind::Disconnected, id_});
}

void SimPeripheral::dropLink() {
    endLink();
}

void SimPeripheral::setRadioOn(bool on) {
    radioOn_ = on;
    if (on)
        return;
    // A pending connect fails with the powered-off error before the link ends.
    if (connecting_) {
        const Completion<Status> cancelled = *std::exchange(connecting_, std::nullopt);
        cancelled.complete(Status::fail(POWERED_OFF_ERROR));
    }
    endLink();
}

void SimPeripheral::setInRange(bool inRange) {
    inRange_ = inRange;
    if (!inRange)
        endLink();
    else if (connecting_)
        later(CONNECT_MS, [this] { finishConnect(); });
}

Completion<Status> SimPeripheral::disconnect() {
    // Only a connect still in progress is cancelled.
    if (connecting_ && !connected_) {
        const Completion<Status> cancelled = *std::exchange(connecting_, std::nullopt);
        cancelled.complete(Status::fail(QStringLiteral("Connection cancelled")));
    }
    if (!connected_)
        return completed(Status::ok());
    const Completion<Status> done;
    // The epoch check keeps a stale disconnect from ending a newer link. The caller still gets ok.
    later(DISCONNECT_MS, [this, done, epoch = linkEpoch_] {
        if (epoch == linkEpoch_)
            endLink();
        done.complete(Status::ok());
    });
    return done;
}

// ---- GATT -------------------------------------------------------------------------------------

Completion<Status> SimPeripheral::discoverServices() {
    // Discovery is answered after DISCOVER_MS and fails with link-lost if the link drops first.
    if (!connected_)
        return completed(Status::fail(LINK_LOST_ERROR));
    return pending(DISCOVER_MS, [this] {
        discovered_ = true;
        return Status::ok();
    });
}

QList<BleCharacteristic> SimPeripheral::characteristics() const {
    // Before discovery no characteristics are listed.
    if (!discovered_)
        return {};
    return {write_, notify_, firmware_};
}

Completion<Result<QByteArray>> SimPeripheral::read(const BleCharacteristic& characteristic) {
    if (!connected_)
        return completed(Result<QByteArray>::fail(LINK_LOST_ERROR));
    // Only the firmware characteristic can be read, and it answers at once.
    if (!same(characteristic, firmware_))
        return completed(Result<QByteArray>::fail(QStringLiteral("Read not permitted")));
    return completed(Result<QByteArray>::ok(rig_->identity().firmware.toUtf8()));
}

Completion<Status> SimPeripheral::write(const BleCharacteristic& characteristic, const QByteArray& value,
                                        BleWriteType type) {
    // Recorded before any check, so failed writes also record their type.
    lastWriteType_ = type;
    if (!connected_)
        return completed(Status::fail(LINK_LOST_ERROR));
    if (!same(characteristic, write_) || refuseWrites_)
        return completed(Status::fail(WRITE_REFUSED));
    // With no delay the rig receives the frame before the completion returns.
    if (writeDelayMs_ == 0) {
        rig_->receive(value);
        return completed(Status::ok());
    }
    // A slow link: the frame lands late, also when the writer has stopped waiting for it.
    return pending(writeDelayMs_, [this, value] {
        rig_->receive(value);
        return Status::ok();
    });
}

Completion<Status> SimPeripheral::setNotifications(const BleCharacteristic& characteristic, bool enabled) {
    if (!connected_)
        return completed(Status::fail(LINK_LOST_ERROR));
    if (!same(characteristic, notify_))
        return completed(Status::fail(QStringLiteral("Notifications not supported")));
    // Subscribing also starts the rig's reports, and unsubscribing stops them.
    subscribed_ = enabled;
    if (enabled)
        rig_->startReporting();
    else
        rig_->stopReporting();
    return completed(Status::ok());
}

} // namespace vorpin::sim
