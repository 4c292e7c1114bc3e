/*
 * Carries std::function calls to this object's thread as posted events of a private type. They are
 * delivered at high priority, ahead of normally queued events.
 */
#include "runtime/UrgentCalls.h"

#include <QCoreApplication>
#include <QEvent>

namespace vorpin {
namespace {

// The type is registered once during static initialization, which gives these events an id no
// other event type uses.
const QEvent::Type CALL_EVENT = static_cast<QEvent::Type>(QEvent::registerEventType());

struct CallEvent : QEvent {
    explicit CallEvent(std::function<void()> c) : QEvent(CALL_EVENT), call(std::move(c)) {}
    std::function<void()> call;
};

} // namespace

void UrgentCalls::post(std::function<void()> call) {
    // postEvent takes ownership of the event and deletes it after delivery or when the receiver is
    // destroyed.
    QCoreApplication::postEvent(this, new CallEvent(std::move(call)), Qt::HighEventPriority);
}

bool UrgentCalls::event(QEvent* event) {
    // All other events go to QObject's own handling.
    if (event->type() != CALL_EVENT)
        return QObject::event(event);
    static_cast<CallEvent*>(event)->call();
    return true;
}

} // namespace vorpin
