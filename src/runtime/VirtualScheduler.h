#pragma once

#include "runtime/Scheduler.h"

#include <map>
#include <utility>

namespace vorpin {

// Deterministic scheduler for tests: time moves only when the test says so, and every timer
// that falls due on the way runs in due order (ties in the order they were armed).
class VirtualScheduler final : public Scheduler {
public:
    explicit VirtualScheduler(QDateTime start = QDateTime(QDate(2025, 6, 15), QTime(12, 0)))
        : start_(std::move(start)) {}

    qint64 nowMs() const override { return now_; }
    QDateTime localDateTime() const override { return start_.addMSecs(now_); }
    TimerId callAfter(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward by ms, running every timer due up to and including the new time.
    void advance(qint64 ms);
    // Runs timers due now (a zero-delay timer armed by code under test).
    void runDue() { advance(0); }
    // Jumps to the next timer and runs it; false when none is armed.
    bool runNext();
    std::size_t pendingCount() const { return queue_.size(); }

private:
    using Key = std::pair<qint64, TimerId>; // due time, arming order
    std::map<Key, std::function<void()>> queue_;
    std::map<TimerId, Key> keys_;
    QDateTime start_;
    qint64 now_ = 0;
    TimerId nextId_ = 1;
};

} // namespace vorpin
