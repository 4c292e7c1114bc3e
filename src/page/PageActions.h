#pragma once

#include "bridge/CommandRegistry.h"
#include "runtime/Spawn.h"

#include <QCoroTask>

#include <functional>

namespace vorpin::page {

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
