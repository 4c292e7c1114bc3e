/*
 * Connects the page's text-based calls to the command registry and sends results and events back
 * as JSON text. invoke() parses the argument text, starts the registry call as a spawned task, and
 * answer() emits replied() with the same callId once the task completes, provided the bridge still
 * exists.
 */
#include "bridge/PageBridge.h"

#include "runtime/Spawn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace vorpin {

QString toJsonText(const QJsonValue& value) {
    // QJsonDocument only holds arrays and objects: wrap, then cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Dropping the first and last byte removes the wrapping brackets: 5 becomes "[5]" then "5",
    // and "a" becomes "\"a\"".
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

PageBridge::PageBridge(const CommandRegistry& registry, QObject* parent) : QObject(parent), registry_(registry) {}

void PageBridge::invoke(const QString& callId, const QString& name, const QString& argsJson) {
    QJsonObject args;
    // Blank or whitespace-only argument text stands for no arguments, which is an empty object.
    if (!argsJson.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(argsJson.toUtf8(), &error);
        // Both unparsable text and valid JSON that is not an object, such as an array, are refused
        // before any command runs.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            emit replied(callId, false, toJsonText(QStringLiteral("%1: arguments must be a JSON object").arg(name)));
            return;
        }
        args = doc.object();
    }
    spawn(answer(QPointer<PageBridge>(this), registry_.invoke(name, args), callId), QStringLiteral("command ") + name);
}

// Parameters, not lambda captures: a coroutine's captures die with the closure object.
QCoro::Task<> PageBridge::answer(QPointer<PageBridge> self, QCoro::Task<CommandResult> pending, QString callId) {
    const CommandResult result = co_await pending;
    // The bridge was destroyed while the command ran; there is no one left to emit the reply.
    if (!self)
        co_return;
    if (result)
        emit self->replied(callId, true, toJsonText(result.value()));
    else
        emit self->replied(callId, false, toJsonText(result.error()));
}

void PageBridge::emitEvent(const QString& name, const QJsonValue& payload) {
    emit event(name, toJsonText(payload));
}

} // namespace vorpin
