#pragma once

#include "runtime/Result.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

namespace vorpin {

enum class ArgType {
    String,
    Integer, // a whole number
    Number,  // any finite number
    Boolean,
    Object,
    Array,
    StringList, // list of texts
    ByteList,   // list of whole numbers 0 to 255
    Any,        // any JSON value, null included
};

struct ArgSpec {
    QString name;
    ArgType type;
    bool optional = false;
};

inline ArgSpec arg(QString name, ArgType type) {
    return {std::move(name), type, false};
}
inline ArgSpec optionalArg(QString name, ArgType type) {
    return {std::move(name), type, true};
}

using CommandResult = Result<QJsonValue>;

// The explicit list of commands the page may call. Arguments are checked against their
// declared types before a handler runs, so handlers read them without further checks.
class CommandRegistry {
public:
    using AsyncHandler = std::function<QCoro::Task<CommandResult>(const QJsonObject& args)>;
    using SyncHandler = std::function<CommandResult(const QJsonObject& args)>;

    void add(const QString& name, QList<ArgSpec> args, AsyncHandler handler);
    void addSync(const QString& name, QList<ArgSpec> args, SyncHandler handler);

    bool contains(const QString& name) const { return commands_.contains(name); }
    QStringList names() const;

    // Checks the arguments and runs the command; unknown names and bad arguments fail.
    QCoro::Task<CommandResult> invoke(QString name, QJsonObject args) const;

    // The text that names a missing or mistyped argument, or empty when all is well.
    static QString checkArguments(const QString& command, const QList<ArgSpec>& specs, const QJsonObject& args);

private:
    struct Command {
        QList<ArgSpec> args;
        AsyncHandler handler;
    };
    QHash<QString, Command> commands_;
};

} // namespace vorpin
