#pragma once

#include "runtime/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QTimerEvent;

namespace vorpin {

// Scheduler on Qt timers of the thread it lives in (the GUI thread).
class RealScheduler final : public QObject, public Scheduler {
public:
    explicit RealScheduler(QObject* parent = nullptr);

    qint64 nowMs() const override;
    QDateTime localDateTime() const override;
    QDateTime utcDateTime() const override;
    TimerId callAfter(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Due {
        TimerId id;
        std::function<void()> fn;
    };
    QElapsedTimer clock_;
    QHash<int, Due> due_;          // by Qt's timer id
    QHash<TimerId, int> qtTimers_; // ours to Qt's, for cancel
    TimerId nextId_ = 1;
};

} // namespace vorpin
