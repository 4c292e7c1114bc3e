#pragma once

#include "runtime/Result.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

// The page is untrusted: besides its type, an argument can carry the rule its values must keep
// (a range, a set of values, a length). The rules themselves come from the areas.
struct ArgSpec {
    QString name{};
    ArgType type = ArgType::Any;
    bool optional = false;
    std::optional<double> low{}, high{};              // Integer and Number: inclusive bounds
    qsizetype maxChars = DEFAULT_MAX_CHARS;           // String: a page never sends anything near this
    std::function<bool(const QJsonValue&)> accepts{}; // a further rule; `expected` names it
    QString expected{};

    static constexpr qsizetype DEFAULT_MAX_CHARS = 64 * 1024;

    // Integer or Number from low to high.
    ArgSpec from(double lowest, double highest) && {
        low = lowest;
        high = highest;
        return std::move(*this);
    }
    // A String of at most this many characters.
    ArgSpec atMost(qsizetype chars) && {
        maxChars = chars;
        return std::move(*this);
    }
    // Only values that rule accepts; the refusal says the argument "must be {what}".
    ArgSpec only(std::function<bool(const QJsonValue&)> rule, QString what) && {
        accepts = std::move(rule);
        expected = std::move(what);
        return std::move(*this);
    }
};

inline ArgSpec arg(QString name, ArgType type) {
    return ArgSpec{.name = std::move(name), .type = type};
}
inline ArgSpec optionalArg(QString name, ArgType type) {
    return ArgSpec{.name = std::move(name), .type = type, .optional = true};
}

using CommandResult = Result<QJsonValue>;

// The explicit list of commands the page may call. Arguments are checked against their
// declared types and rules before a handler runs, so handlers read them without further checks.
class CommandRegistry {
public:
    using AsyncHandler = std::function<QCoro::Task<CommandResult>(const QJsonObject& args)>;
    using SyncHandler = std::function<CommandResult(const QJsonObject& args)>;

    void add(const QString& name, QList<ArgSpec> args, AsyncHandler handler);
    void addSync(const QString& name, QList<ArgSpec> args, SyncHandler handler);

    bool contains(const QString& name) const { return commands_.contains(name); }
    QStringList names() const;
    // The declared arguments of a command (none for an unknown name).
    QList<ArgSpec> argumentsOf(const QString& name) const { return commands_.value(name).args; }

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
