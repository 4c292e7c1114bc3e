// The recording transport's calls, compiled once rather than in every test that includes it.
#include "FakeBleTransport.h"

namespace vorpin::test {

// Every write is recorded with its time before it is awaited. Each write takes the next queued
// behaviour, or a default one when the queue is empty. inFlight and maxInFlight let tests see how
// many writes overlapped.
QCoro::Task<Status> FakeBleTransport::write(QString deviceId, QString service, QString characteristic,
                                            QByteArray value) {
    writes.push_back({deviceId, service, characteristic, value, clock_.nowMs()});
    Behaviour behaviour;
    if (!behaviours_.empty()) {
        behaviour = behaviours_.front();
        behaviours_.pop_front();
    }
    maxInFlight = std::max(maxInFlight, ++inFlight);
    if (behaviour.delayMs > 0)
        co_await clock_.sleep(behaviour.delayMs);
    --inFlight;
    co_return behaviour.failure.isEmpty() ? Status::ok() : Status::fail(behaviour.failure);
}

QCoro::Task<Status> FakeBleTransport::initialize() {
    record(QStringLiteral("initialize"));
    co_return initializeFailure.isEmpty() ? Status::ok() : Status::fail(initializeFailure);
}

// The call is recorded before the failure check, so failed scans still count. The callback is kept
// for later advertisements.
QCoro::Task<Status> FakeBleTransport::requestLEScan(QStringList services, ScanCallback onResult) {
    record(QStringLiteral("requestLEScan"), {}, services);
    if (!scanFailure.isEmpty())
        co_return Status::fail(scanFailure);
    scanCallback_ = std::move(onResult);
    co_return Status::ok();
}

// Clears the stored scan callback.
QCoro::Task<> FakeBleTransport::stopLEScan() {
    record(QStringLiteral("stopLEScan"));
    scanCallback_ = nullptr;
    co_return;
}

// Picks are taken first in, first out; with none queued, the chooser fails as cancelled after any
// chooserDelayMs.
QCoro::Task<Result<BleDevice>> FakeBleTransport::requestDevice(QStringList services, QStringList optionalServices) {
    record(QStringLiteral("requestDevice"), {}, services);
    lastOptionalServices = optionalServices;
    if (chooserDelayMs > 0)
        co_await clock_.sleep(chooserDelayMs);
    if (chooserPicks.isEmpty())
        co_return Result<BleDevice>::fail(QStringLiteral("User cancelled device chooser"));
    co_return Result<BleDevice>::ok(chooserPicks.takeFirst());
}

// The drop callback is registered before the wait. Reachability is checked at the start and again
// after the wait: a device unreachable at the start fails after the timeout even if it is made
// reachable meanwhile, and one made unreachable during CONNECT_MS fails too. A failure removes the
// drop callback.
QCoro::Task<Status> FakeBleTransport::connect(QString deviceId, DropCallback onDrop, std::optional<int> timeoutMs) {
    record(QStringLiteral("connect"), deviceId, {}, timeoutMs);
    if (onDrop)
        drops_.insert(deviceId, std::move(onDrop));
    const bool answers = reachable.contains(deviceId);
    co_await clock_.sleep(answers ? CONNECT_MS : timeoutMs.value_or(DEFAULT_TIMEOUT_MS));
    if (!answers || !reachable.contains(deviceId)) {
        drops_.remove(deviceId);
        co_return Status::fail(QStringLiteral("Connection timed out"));
    }
    connected_.insert(deviceId);
    co_return Status::ok();
}

// A device that is not connected returns at once with no wait; otherwise the link ends after
// DISCONNECT_MS through dropLink.
QCoro::Task<> FakeBleTransport::disconnect(QString deviceId) {
    record(QStringLiteral("disconnect"), deviceId);
    if (!connected_.contains(deviceId))
        co_return;
    co_await clock_.sleep(DISCONNECT_MS);
    dropLink(deviceId);
}

// Only the first id is recorded, and `known` is returned whatever ids are asked for.
QCoro::Task<QList<BleDevice>> FakeBleTransport::getDevices(QStringList deviceIds) {
    record(QStringLiteral("getDevices"), deviceIds.value(0));
    co_return known;
}

// notifyFailure is checked before the connection, so it fails even on a live link.
QCoro::Task<Status> FakeBleTransport::startNotifications(QString deviceId, QString service, QString characteristic,
                                                         NotifyHandler handler) {
    record(QStringLiteral("startNotifications"), deviceId, {service, characteristic});
    if (!notifyFailure.isEmpty())
        co_return Status::fail(notifyFailure);
    if (!connected_.contains(deviceId))
        co_return Status::fail(QStringLiteral("Not connected"));
    notifyHandler_ = std::move(handler);
    co_return Status::ok();
}

QCoro::Task<Status> FakeBleTransport::stopNotifications(QString deviceId, QString service, QString characteristic) {
    record(QStringLiteral("stopNotifications"), deviceId, {service, characteristic});
    notifyHandler_ = nullptr;
    co_return Status::ok();
}

// Reads are served first in, first out; with the queue empty a default Read is returned, after its
// delay if it has one.
QCoro::Task<Result<QByteArray>> FakeBleTransport::read(QString deviceId, QString service, QString characteristic) {
    record(QStringLiteral("read"), deviceId, {service, characteristic});
    Read next;
    if (!reads.empty()) {
        next = reads.front();
        reads.pop_front();
    }
    if (next.delayMs > 0)
        co_await clock_.sleep(next.delayMs);
    co_return next.value;
}

} // namespace vorpin::test
