// Page commands as the page sends them: any command name and any argument text, through the
// host object into a registry that declares every argument type there is. Handlers read their
// arguments without checks, so whatever the registry lets through must be of the declared type.
//
// Input: the command name up to the first line break, then the arguments as JSON text.
#include "../support/FuzzSupport.h"
#include "bridge/CommandRegistry.h"
#include "bridge/PageBridge.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <memory>

using namespace vorpin;

namespace {

using Promise = bool (*)(const QJsonValue&);

// A whole number reads back exactly as an integer.
bool exactInteger(const QJsonValue& v) {
    return v.isDouble() && static_cast<double>(v.toInteger()) == v.toDouble();
}

template <Promise each> bool listOf(const QJsonValue& v) {
    const QJsonArray list = v.toArray();
    return v.isArray() && std::all_of(list.begin(), list.end(), each);
}

// What a handler may take for granted about an argument of each type: read the usual way, it
// gives the value the page sent.
const QHash<ArgType, Promise> PROMISES = {
    {ArgType::String, [](const QJsonValue& v) { return v.isString(); }},
    {ArgType::Integer, exactInteger},
    {ArgType::Number, [](const QJsonValue& v) { return v.isDouble() && std::isfinite(v.toDouble()); }},
    {ArgType::Boolean, [](const QJsonValue& v) { return v.isBool(); }},
    {ArgType::Object, [](const QJsonValue& v) { return v.isObject(); }},
    {ArgType::Array, [](const QJsonValue& v) { return v.isArray(); }},
    {ArgType::StringList, listOf<[](const QJsonValue& v) { return v.isString(); }>},
    {ArgType::ByteList,
     listOf<[](const QJsonValue& v) { return exactInteger(v) && v.toInteger() == quint8(v.toInteger()); }>},
    {ArgType::Any, [](const QJsonValue&) { return true; }},
};

bool keepsPromise(const QJsonValue& value, ArgType type) {
    return PROMISES.value(type)(value);
}

// Commands shaped like the application's, together using every argument type, required and
// optional; an optional argument that is present must keep its promise too.
const QList<std::pair<QString, QList<ArgSpec>>>& commands() {
    static const QList<std::pair<QString, QList<ArgSpec>>> list = {
        {QStringLiteral("rig_press_fire"), {}},
        {QStringLiteral("rig_set_temperature"), {arg(QStringLiteral("temp"), ArgType::Number)}},
        {QStringLiteral("rig_set_hold_time"),
         {arg(QStringLiteral("seconds"), ArgType::Integer), optionalArg(QStringLiteral("profile"), ArgType::Integer)}},
        {QStringLiteral("rig_set_haptic"), {arg(QStringLiteral("on"), ArgType::Boolean)}},
        {QStringLiteral("profile_save"),
         {arg(QStringLiteral("slot"), ArgType::Integer), arg(QStringLiteral("profile"), ArgType::Object),
          optionalArg(QStringLiteral("customCurve"), ArgType::Array)}},
        {QStringLiteral("ble_scan_start"), {arg(QStringLiteral("services"), ArgType::StringList)}},
        {QStringLiteral("ble_write"),
         {arg(QStringLiteral("deviceId"), ArgType::String), arg(QStringLiteral("value"), ArgType::ByteList),
          optionalArg(QStringLiteral("withResponse"), ArgType::Boolean)}},
        {QStringLiteral("store_set"),
         {arg(QStringLiteral("key"), ArgType::String), arg(QStringLiteral("value"), ArgType::Any)}},
        {QStringLiteral("page_log"),
         {optionalArg(QStringLiteral("detail"), ArgType::Any), optionalArg(QStringLiteral("tags"), ArgType::StringList),
          optionalArg(QStringLiteral("bytes"), ArgType::ByteList), optionalArg(QStringLiteral("at"), ArgType::Number)}},
    };
    return list;
}

struct Host {
    CommandRegistry registry;
    PageBridge bridge{registry};
    int handled = 0;
    int replies = 0;
    bool lastOk = false;
    QString lastPayload;

    Host() {
        for (const auto& command : commands()) {
            const QList<ArgSpec>& specs = command.second;
            registry.addSync(command.first, specs, [this, specs](const QJsonObject& args) {
                ++handled;
                for (const ArgSpec& spec : specs) {
                    const QJsonValue value = args.value(spec.name);
                    const bool absent = value.isUndefined() || (value.isNull() && spec.type != ArgType::Any);
                    fuzz::require(spec.optional ? absent || keepsPromise(value, spec.type)
                                                : !absent && keepsPromise(value, spec.type),
                                  "a handler gets its arguments as declared");
                }
                return CommandResult::ok(args);
            });
        }
        QObject::connect(&bridge, &PageBridge::replied, [this](const QString&, bool ok, const QString& payload) {
            ++replies;
            lastOk = ok;
            lastPayload = payload;
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host* host = new Host; // lives as long as the process, like the application's
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineBreak = input.indexOf('\n');
    const QString name = QString::fromUtf8(lineBreak < 0 ? input : input.first(lineBreak));
    const QString argsJson = lineBreak < 0 ? QString() : QString::fromUtf8(input.sliced(lineBreak + 1));

    const int handled = host->handled;
    const int replies = host->replies;
    host->bridge.invoke(QStringLiteral("call"), name, argsJson);

    fuzz::require(host->replies == replies + 1, "every call is answered once, at once");
    fuzz::require(host->handled == handled + (host->lastOk ? 1 : 0), "a handler runs exactly when the call succeeds");
    fuzz::require(host->registry.contains(name) || !host->lastOk, "an unknown command is refused");
    QJsonParseError error{};
    const QJsonDocument reply = QJsonDocument::fromJson("[" + host->lastPayload.toUtf8() + "]", &error);
    fuzz::require(error.error == QJsonParseError::NoError && reply.array().size() == 1, "the reply is one JSON value");
    fuzz::require(host->lastOk || reply.array().at(0).toString().contains(name),
                  "a refusal is a text naming the command");
    return 0;
}
