/*
 * Checks the JSON arguments of a page command against the declared specs, then runs the registered
 * handler. A value passes three stages in order: it must be present unless optional, its JSON type
 * must match its ArgType, and it must keep its spec's extra rules (length, range, custom
 * predicate). Only then is the handler called, so handlers read arguments without checking them.
 * Synchronous handlers are wrapped into coroutines so every command is invoked the same way.
 */
#include "bridge/CommandRegistry.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace vorpin {
namespace {

// A JSON number that is whole and no larger in size than 2^53 − 1, the range in which a double
// holds every integer exactly; 3.0 passes, while 3.5, NaN and 1e300 fail.
bool isWholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740991.0;
}

bool matches(const QJsonValue& value, ArgType type) {
    switch (type) {
    case ArgType::String:
        return value.isString();
    case ArgType::Integer:
        return isWholeNumber(value);
    case ArgType::Number:
        return value.isDouble() && std::isfinite(value.toDouble());
    case ArgType::Boolean:
        return value.isBool();
    case ArgType::Object:
        return value.isObject();
    case ArgType::Array:
        return value.isArray();
    case ArgType::StringList: {
        if (!value.isArray())
            return false;
        // Every element must be a string; an empty list passes.
        const QJsonArray list = value.toArray();
        return std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); });
    }
    case ArgType::ByteList: {
        if (!value.isArray())
            return false;
        const QJsonArray list = value.toArray();
        // Each element must be whole and within 0..255, so [0, 255] passes but [256] or [1.5]
        // fails.
        return std::all_of(list.begin(), list.end(), [](const QJsonValue& v) {
            return isWholeNumber(v) && v.toDouble() >= 0 && v.toDouble() <= 255;
        });
    }
    case ArgType::Any:
        return true;
    }
    return false;
}

QString typeName(ArgType type) {
    switch (type) {
    case ArgType::String:
        return QStringLiteral("a text");
    case ArgType::Integer:
        return QStringLiteral("a whole number");
    case ArgType::Number:
        return QStringLiteral("a number");
    case ArgType::Boolean:
        return QStringLiteral("true or false");
    case ArgType::Object:
        return QStringLiteral("an object");
    case ArgType::Array:
        return QStringLiteral("a list");
    case ArgType::StringList:
        return QStringLiteral("a list of texts");
    case ArgType::ByteList:
        return QStringLiteral("a list of bytes (0 to 255)");
    case ArgType::Any:
        return QStringLiteral("any value");
    }
    return {};
}

QString number(double value) {
    // Up to 15 significant digits, so bounds such as 0.1 print as "0.1" rather than with binary
    // noise.
    return QString::number(value, 'g', 15);
}

// What a value of the right type still lacks: empty when it keeps the argument's rules.
QString brokenRule(const ArgSpec& spec, const QJsonValue& value) {
    // Counted in QString units, which are UTF-16 code units, so a character outside the basic
    // plane counts twice.
    if (spec.type == ArgType::String && value.toString().size() > spec.maxChars)
        return QStringLiteral("a text of at most %1 characters").arg(spec.maxChars);
    if (spec.type == ArgType::StringList) {
        const QJsonArray list = value.toArray();
        const bool tooLong = std::any_of(list.begin(), list.end(),
                                         [&spec](const QJsonValue& v) { return v.toString().size() > spec.maxChars; });
        if (tooLong)
            return QStringLiteral("a list of texts of at most %1 characters").arg(spec.maxChars);
    }
    // Range bounds are compared against the value's number; only a missing bound is replaced by an
    // infinity in the message, e.g. low 1 and no high gives "a whole number from 1 to inf".
    const double x = value.toDouble();
    if ((spec.low && x < *spec.low) || (spec.high && x > *spec.high))
        return QStringLiteral("%1 from %2 to %3")
            .arg(typeName(spec.type), number(spec.low.value_or(-HUGE_VAL)), number(spec.high.value_or(HUGE_VAL)));
    // The custom rule runs last, after type, length and range have passed, and its refusal text is
    // the spec's own `expected`.
    if (spec.accepts && !spec.accepts(value))
        return spec.expected;
    return {};
}

} // namespace

void CommandRegistry::add(const QString& name, QList<ArgSpec> args, AsyncHandler handler) {
    Q_ASSERT(!commands_.contains(name));
    // Duplicate names are caught only by the debug assertion; otherwise QHash::insert replaces the
    // earlier command.
    commands_.insert(name, Command{std::move(args), std::move(handler)});
}

void CommandRegistry::addSync(const QString& name, QList<ArgSpec> args, SyncHandler handler) {
    // The synchronous handler is moved into the lambda and called inside a coroutine that returns
    // its result directly.
    add(name, std::move(args),
        [handler = std::move(handler)](const QJsonObject& a) -> QCoro::Task<CommandResult> { co_return handler(a); });
}

QStringList CommandRegistry::names() const {
    // QHash keys come in no fixed order, so they are sorted for a stable list.
    QStringList list = commands_.keys();
    list.sort();
    return list;
}

QString CommandRegistry::checkArguments(const QString& command, const QList<ArgSpec>& specs, const QJsonObject& args) {
    // Specs are checked in declared order and the first failure is reported; keys in args that no
    // spec names are ignored.
    for (const ArgSpec& spec : specs) {
        const auto it = args.constFind(spec.name);
        // Null counts as missing unless the type is Any, e.g. {"x": null} for an optional String
        // is skipped, for a required one reports it missing.
        const bool absent = it == args.constEnd() || (it->isNull() && spec.type != ArgType::Any) || it->isUndefined();
        if (absent) {
            if (spec.optional)
                continue;
            return QStringLiteral("%1: missing argument \"%2\"").arg(command, spec.name);
        }
        if (!matches(*it, spec.type))
            return QStringLiteral("%1: argument \"%2\" must be %3").arg(command, spec.name, typeName(spec.type));
        if (const QString broken = brokenRule(spec, *it); !broken.isEmpty())
            return QStringLiteral("%1: argument \"%2\" must be %3").arg(command, spec.name, broken);
    }
    return {};
}

// Name and args are taken by value so the coroutine frame owns copies that outlive the caller's
// objects across the co_await.
QCoro::Task<CommandResult> CommandRegistry::invoke(QString name, QJsonObject args) const {
    const auto it = commands_.constFind(name);
    if (it == commands_.constEnd())
        co_return CommandResult::fail(QStringLiteral("Unknown command: %1").arg(name));
    const QString problem = checkArguments(name, it->args, args);
    if (!problem.isEmpty())
        co_return CommandResult::fail(problem);
    const AsyncHandler handler = it->handler; // the registry may change while the command runs
    co_return co_await handler(args);
}

} // namespace vorpin
