#pragma once

#include "bridge/CommandRegistry.h"
#include "runtime/Spawn.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vorpin::page {

// Argument names that several commands share.
inline const QString TEXT = QStringLiteral("text");
inline const QString VALUE = QStringLiteral("value");

inline QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// A curve's points as the page sends them: [{tempF, timeSecs}, ...].
inline ArgSpec pointsArg() {
    return arg(QStringLiteral("points"), ArgType::Array);
}

// The answer of a command that has nothing to tell but that it ran.
inline CommandResult done() {
    return CommandResult::ok(true);
}

// The answer of a command that is the operation's outcome (a write the rig confirmed or not).
inline QCoro::Task<CommandResult> answer(QCoro::Task<bool> operation) {
    co_return CommandResult::ok(co_await operation);
}

template <class T> QJsonValue orNull(const std::optional<T>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A command without arguments that calls one action and answers true.
inline void addAction(CommandRegistry& registry, const char* name, std::function<void()> action) {
    registry.addSync(QString::fromLatin1(name), {}, [action = std::move(action)](const QJsonObject&) {
        action();
        return CommandResult::ok(true);
    });
}

// Same for an action that runs on: it is started and the command answers at once; its outcome
// arrives with the state the area publishes.
inline void addTask(CommandRegistry& registry, const char* name, std::function<QCoro::Task<>()> action) {
    const QString what = QString::fromLatin1(name);
    registry.addSync(what, {}, [action = std::move(action), what](const QJsonObject&) {
        spawn(action(), what);
        return CommandResult::ok(true);
    });
}

// A command that acts on one row of a list, named by its id {id}, and answers true.
inline void addIdAction(CommandRegistry& registry, const char* name, std::function<void(const QString& id)> action) {
    const QString id = QStringLiteral("id");
    registry.addSync(QString::fromLatin1(name), {arg(id, ArgType::String)},
                     [action = std::move(action), id](const QJsonObject& a) {
                         action(a.value(id).toString());
                         return CommandResult::ok(true);
                     });
}

} // namespace vorpin::page
