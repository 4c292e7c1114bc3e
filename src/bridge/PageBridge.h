#pragma once

#include "bridge/CommandRegistry.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vorpin {

// The object the page sees as its host (over QWebChannel). JSON crosses as text: Qt 6.4's
// channel mangles QJsonValue, and a reply must never be a QFuture.
class PageBridge final : public QObject {
    Q_OBJECT

public:
    explicit PageBridge(const CommandRegistry& registry, QObject* parent = nullptr);

    // Called by the page; the answer comes back through replied() with the same callId.
    Q_INVOKABLE void invoke(const QString& callId, const QString& name, const QString& argsJson);

    // Pushes an event to the page.
    void emitEvent(const QString& name, const QJsonValue& payload);

signals:
    // ok: payloadJson is the result as JSON text; otherwise it is a JSON string with the error.
    void replied(const QString& callId, bool ok, const QString& payloadJson);
    void event(const QString& name, const QString& payloadJson);

protected:
    // The page knows the signal above as "event"; QObject's event handler stays as it is.
    using QObject::event;

private:
    static QCoro::Task<> answer(QPointer<PageBridge> self, QCoro::Task<CommandResult> pending, QString callId);

    const CommandRegistry& registry_;
};

// JSON text of any value, scalars included ("null" for undefined).
QString toJsonText(const QJsonValue& value);

} // namespace vorpin
