#pragma once

#include "ble/BleTransport.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::rig {

inline constexpr qint64 AUTO_CONNECT_SETTLE_MS = 2000;   // before every automatic attempt
inline constexpr qint64 RECONNECT_AFTER_DROP_MS = 15000; // quiet time after an unexpected drop
inline constexpr qint64 AUTO_RETRY_MS = 4000;            // extra wait before each attempt without scanning
inline constexpr qint64 AUTO_RETRY_PAUSE_MS = 1000;      // after a failed attempt, before watching again
inline constexpr int AUTO_CONNECT_TIMEOUT_MS = 5000;

// Reconnects on its own to the rig last picked by hand: it scans for the stored rig (or, once
// scanning has failed, tries direct connects) and hands each chance to the controller's
// automatic attempt. Every step re-checks whether the loop may still run. Lives inside the
// controller; the transport and scheduler must outlive it.
class ReconnectLoop {
public:
    struct Hooks {
        std::function<bool()> mayRun; // setting on, no user disconnect, no manual connect, no rig, id stored
        std::function<std::optional<QString>()> storedDeviceId;
        std::function<QCoro::Task<bool>()> attempt; // one automatic connect; true when linked
    };

    ReconnectLoop(Scheduler& scheduler, BleTransport& transport, Hooks hooks);
    ~ReconnectLoop();
    ReconnectLoop(const ReconnectLoop&) = delete;
    ReconnectLoop& operator=(const ReconnectLoop&) = delete;

    // Starts watching for the rig when the loop may run; within the quiet time after a drop it
    // arms one restart for when that time is over instead.
    void start();
    // Stops the scan and every timer of the loop; finishes once the scan has stopped.
    QCoro::Task<> stop();
    // An unexpected drop just happened: the loop waits out the quiet time before it starts.
    void noteDrop();

    bool isRunning() const { return running_; }
    bool isScanning() const { return scanActive_; }
    bool isWaitingAfterDrop() const { return dropWaitTimer_ != 0; }
    // Scanning failed once; from then on the loop only tries direct connects.
    bool scanUnsupported() const { return scanUnsupported_; }

private:
    bool isCurrent(quint64 run) const { return running_ && run == run_; }
    // Current and still allowed; a loop whose conditions no longer hold is marked stopped.
    bool mayContinue(quint64 run);
    QCoro::Task<> watch(quint64 run);
    void onScanResult(quint64 run, const BleScanResult& result);
    void scheduleAttempt(quint64 run, qint64 extraMs);
    void scheduleWatch(quint64 run, qint64 delayMs);
    QCoro::Task<> runAttempt(quint64 run);
    void replaceTimer(qint64 delayMs, std::function<void()> fn);
    void cancelTimers();
    void stopScanInBackground();

    Scheduler& scheduler_;
    BleTransport& transport_;
    Hooks hooks_;
    bool running_ = false;
    quint64 run_ = 0; // changes on every start and stop, so work of an older run stands down
    bool scanActive_ = false;
    bool rigFound_ = false;
    bool scanUnsupported_ = false;
    std::optional<qint64> droppedAt_;
    Scheduler::TimerId timer_ = 0; // settle or retry pause
    Scheduler::TimerId dropWaitTimer_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // seen by callbacks and suspended steps
};

} // namespace vorpin::rig
