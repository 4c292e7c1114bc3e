#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <coroutine>
#include <cstdint>
#include <functional>

namespace vorpin {

// The one source of time for all logic. Production runs on Qt timers and the system clock;
// tests use VirtualScheduler, which jumps straight to the next due timer.
class Scheduler {
public:
    using TimerId = std::uint64_t;

    virtual ~Scheduler() = default;

    // Monotonic milliseconds; only differences are meaningful.
    virtual qint64 nowMs() const = 0;
    // Local wall-clock time (for frames that carry the date and time).
    virtual QDateTime localDateTime() const = 0;
    // The same instant in UTC; the system clock answers it without a time-zone lookup.
    virtual QDateTime utcDateTime() const { return localDateTime().toUTC(); }
    // Now as ISO 8601 text in UTC with milliseconds, the form of every timestamp sent out.
    QString utcTimestamp() const { return utcDateTime().toString(Qt::ISODateWithMs); }
    // Runs fn once after delayMs (clamped to >= 0). Returns an id for cancel().
    virtual TimerId callAfter(qint64 delayMs, std::function<void()> fn) = 0;
    // Cancelling an unknown or already fired timer does nothing.
    virtual void cancel(TimerId id) = 0;

    class SleepAwaiter {
    public:
        SleepAwaiter(Scheduler& scheduler, qint64 ms) : scheduler_(scheduler), ms_(ms) {}
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            scheduler_.callAfter(ms_, [handle] { handle.resume(); });
        }
        void await_resume() const {}

    private:
        Scheduler& scheduler_;
        qint64 ms_;
    };

    // co_await scheduler.sleep(500);
    SleepAwaiter sleep(qint64 ms) { return SleepAwaiter(*this, ms); }
};

} // namespace vorpin
