#include "runtime/RealScheduler.h"

#include <QTimer>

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

Scheduler::TimerId RealScheduler::callAfter(qint64 delayMs, std::function<void()> fn) {
    const TimerId id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer, fn = std::move(fn)] {
        timers_.remove(id);
        timer->deleteLater();
        fn();
    });
    timers_.insert(id, timer);
    timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void RealScheduler::cancel(TimerId id) {
    if (QTimer* timer = timers_.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace vorpin
