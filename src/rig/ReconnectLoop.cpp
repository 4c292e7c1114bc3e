/*
 * Runs the automatic reconnect as a chain of timers and coroutines, each tied to a run number.
 * start() increments run_. watch() starts a BLE scan, or schedules a direct attempt once scanning
 * has failed. A scan hit for the stored id schedules runAttempt, and a failed attempt schedules
 * watch again. Each step checks isCurrent(run), and after every suspension the alive_ token, so
 * stop(), noteDrop() or destruction make older steps return quietly. timer_ holds the single
 * pending settle or retry step; dropWaitTimer_ holds the deferred restart after a drop.
 */
#include "rig/ReconnectLoop.h"

#include "rig/RigGatt.h"
#include "runtime/Spawn.h"

#include <QDebug>

namespace vorpin::rig {
ReconnectLoop::ReconnectLoop(Scheduler& scheduler, BleTransport& transport, Hooks hooks)
    : scheduler_(scheduler), transport_(transport), hooks_(std::move(hooks)) {}

ReconnectLoop::~ReconnectLoop() {
    // Suspended coroutines are not cancelled here; they find alive_ expired once the object is
    // gone and return.
    cancelTimers();
    if (scanActive_)
        stopScanInBackground();
}

void ReconnectLoop::start() {
    if (running_ || !hooks_.mayRun())
        return;
    const qint64 now = scheduler_.nowMs();
    // Example: a drop at 100000 ms and start() at 106000 ms arm a restart after 100000 + 15000 −
    // 106000 = 9000 ms. Another start() in that time leaves the existing timer alone.
    if (droppedAt_ && now - *droppedAt_ < RECONNECT_AFTER_DROP_MS) {
        if (!dropWaitTimer_) {
            dropWaitTimer_ = scheduler_.callAfter(*droppedAt_ + RECONNECT_AFTER_DROP_MS - now, [this] {
                dropWaitTimer_ = 0;
                start();
            });
        }
        return;
    }
    running_ = true;
    // The incremented run number is the identity that every step of this run carries.
    spawn(watch(++run_), QStringLiteral("reconnect loop"));
}

QCoro::Task<> ReconnectLoop::stop() {
    running_ = false;
    ++run_;
    cancelTimers();
    if (!scanActive_)
        co_return;
    scanActive_ = false;
    co_await transport_.stopLEScan();
}

void ReconnectLoop::noteDrop() {
    droppedAt_ = scheduler_.nowMs();
    // A drop can end a link that an attempt of this very run made; that run is over.
    if (running_) {
        running_ = false;
        ++run_;
        cancelTimers();
        if (scanActive_)
            stopScanInBackground();
    }
}

bool ReconnectLoop::mayContinue(quint64 run) {
    if (!isCurrent(run))
        return false;
    if (hooks_.mayRun())
        return true;
    // Clearing running_ lets a later start() begin a fresh run once the conditions hold again.
    running_ = false;
    return false;
}

QCoro::Task<> ReconnectLoop::watch(quint64 run) {
    if (!mayContinue(run))
        co_return;
    // Without scanning, each chance waits AUTO_RETRY_MS plus the settle time, 6000 ms in all,
    // before the attempt.
    if (scanUnsupported_) {
        scheduleAttempt(run, AUTO_RETRY_MS);
        co_return;
    }
    // The weak token and the transport reference are taken into locals because the object may be
    // gone after a co_await. Members are touched only once alive.lock() succeeds.
    const std::weak_ptr<int> alive = alive_;
    BleTransport& transport = transport_;
    Status started = co_await transport.initialize();
    if (!alive.lock() || !isCurrent(run))
        co_return;
    // `started` is reused: a failed initialize skips the scan request and goes to the failure
    // branch below.
    if (started) {
        scanActive_ = true;
        rigFound_ = false;
        const BleTransport::ScanCallback onResult = [this, alive, run](const BleScanResult& result) {
            if (alive.lock())
                onScanResult(run, result);
        };
        started = co_await transport.requestLEScan(SCAN_SERVICES, onResult);
        if (!alive.lock())
            co_return;
    }
    if (!started) {
        scanActive_ = false;
        // This flag is never cleared, so no later run of this object tries scanning again.
        scanUnsupported_ = true;
        qWarning().noquote() << "[BLE] background scan unavailable, trying direct connects:" << started.error();
        if (isCurrent(run))
            scheduleAttempt(run, AUTO_RETRY_MS);
        co_return;
    }
    // Stopped while the scan was starting, before stop() could see it: end it here.
    if (!isCurrent(run) && !scanActive_)
        spawn(transport.stopLEScan(), QStringLiteral("stale background scan"));
}

void ReconnectLoop::onScanResult(quint64 run, const BleScanResult& result) {
    // rigFound_ lets only the first matching result count; results arriving while the scan stops
    // are dropped.
    if (rigFound_ || !isCurrent(run))
        return;
    const std::optional<QString> stored = hooks_.storedDeviceId();
    // With no stored id there is nothing to look for. Ids match case-insensitively.
    if (!stored || result.device.deviceId.compare(*stored, Qt::CaseInsensitive) != 0)
        return;
    rigFound_ = true;
    stopScanInBackground();
    scheduleAttempt(run, 0);
}

void ReconnectLoop::scheduleAttempt(quint64 run, qint64 extraMs) {
    // Every attempt waits at least AUTO_CONNECT_SETTLE_MS, so a scan hit leads to an attempt 2000
    // ms later.
    replaceTimer(extraMs + AUTO_CONNECT_SETTLE_MS,
                 [this, run] { spawn(runAttempt(run), QStringLiteral("auto connect")); });
}

void ReconnectLoop::scheduleWatch(quint64 run, qint64 delayMs) {
    replaceTimer(delayMs, [this, run] { spawn(watch(run), QStringLiteral("reconnect loop")); });
}

QCoro::Task<> ReconnectLoop::runAttempt(quint64 run) {
    if (!mayContinue(run))
        co_return;
    const std::weak_ptr<int> alive = alive_;
    const auto attempt = hooks_.attempt;
    const bool linked = co_await attempt();
    if (!alive.lock() || !isCurrent(run))
        co_return;
    // A successful link ends the run without incrementing run_. A later drop of that link is
    // reported through noteDrop.
    if (linked) {
        running_ = false;
        co_return;
    }
    // After a failure the loop watches again after 1000 ms, which rescans or, without scanning,
    // waits out the retry delay again.
    scheduleWatch(run, AUTO_RETRY_PAUSE_MS);
}

void ReconnectLoop::replaceTimer(qint64 delayMs, std::function<void()> fn) {
    // Only one pending step exists, so scheduling a new one cancels the old one.
    if (timer_)
        scheduler_.cancel(timer_);
    timer_ = scheduler_.callAfter(delayMs, [this, fn = std::move(fn)] {
        // timer_ is cleared before fn runs, so fn may schedule the next step into timer_.
        timer_ = 0;
        fn();
    });
}

void ReconnectLoop::cancelTimers() {
    for (Scheduler::TimerId* timer : {&timer_, &dropWaitTimer_}) {
        if (*timer)
            scheduler_.cancel(std::exchange(*timer, 0));
    }
}

void ReconnectLoop::stopScanInBackground() {
    scanActive_ = false;
    spawn(transport_.stopLEScan(), QStringLiteral("stop background scan"));
}

} // namespace vorpin::rig
