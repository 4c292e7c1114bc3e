#pragma once

#include <QObject>

#include <functional>

namespace vorpin {

// Runs calls on the thread that owns this object, ahead of the events already waiting there
// (queued repaints among them): for work that a caller on another thread is waiting for.
class UrgentCalls : public QObject {
public:
    using QObject::QObject;

    // Safe from any thread. Calls still waiting when this object is destroyed never run.
    void post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;
};

} // namespace vorpin
