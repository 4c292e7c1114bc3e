#include "runtime/RealScheduler.h"

#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace vorpin {

RealScheduler::RealScheduler(QObject* parent) : QObject(parent) {
    clock_.start();
}

qint64 RealScheduler::nowMs() const {
    return clock_.elapsed();
}

QDateTime RealScheduler::localDateTime() const {
    return QDateTime::currentDateTime();
}

QDateTime RealScheduler::utcDateTime() const {
    return QDateTime::currentDateTimeUtc();
}

// One Qt timer of this object per call: no object to make, connect and delete later for each,
// which the idle application paid several times a second.
Scheduler::TimerId RealScheduler::callAfter(qint64 delayMs, std::function<void()> fn) {
    const int qtTimer =
        startTimer(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())), Qt::PreciseTimer);
    Q_ASSERT(qtTimer != 0);
    const TimerId id = nextId_++;
    due_.insert(qtTimer, Due{id, std::move(fn)});
    qtTimers_.insert(id, qtTimer);
    return id;
}

void RealScheduler::cancel(TimerId id) {
    if (const int qtTimer = qtTimers_.take(id)) {
        killTimer(qtTimer);
        due_.remove(qtTimer);
    }
}

void RealScheduler::timerEvent(QTimerEvent* event) {
    const int qtTimer = event->timerId();
    killTimer(qtTimer);
    const auto it = due_.find(qtTimer);
    if (it == due_.end())
        return;
    const std::function<void()> fn = std::move(it->fn);
    qtTimers_.remove(it->id);
    due_.erase(it);
    fn(); // last: it may arm or cancel timers, or run an event loop
}

} // namespace vorpin
