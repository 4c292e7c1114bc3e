#pragma once

#include "runtime/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QTimer;

namespace vorpin {

// Scheduler on Qt timers of the thread it lives in (the GUI thread).
class RealScheduler final : public QObject, public Scheduler {
public:
    explicit RealScheduler(QObject* parent = nullptr);

    qint64 nowMs() const override;
    QDateTime localDateTime() const override;
    TimerId callAfter(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    QElapsedTimer clock_;
    QHash<TimerId, QTimer*> timers_;
    TimerId nextId_ = 1;
};

} // namespace vorpin
