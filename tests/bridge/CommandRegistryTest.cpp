/*
 * These tests check that CommandRegistry refuses an unknown name and checks every declared
 * argument against its type and rules before the handler runs. They also check that PageBridge
 * reports each call through its replied signal as id, success flag and JSON text. sampleRegistry
 * builds two synchronous commands whose handlers bump a caller-owned counter. A count that stays
 * at zero therefore proves a refusal came before running. The call helper reads the result as soon
 * as the task is spawned, which holds only because these handlers finish without suspending.
 */
#include "bridge/CommandRegistry.h"
#include "bridge/PageBridge.h"
#include "runtime/Spawn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vorpin;

namespace {

// Runs a registry call that completes synchronously (all handlers here do).
CommandResult call(const CommandRegistry& registry, const QString& name, const QByteArray& argsJson) {
    // If the task has not finished, out stays empty and value_or turns that into a "did not
    // finish" failure rather than an exception.
    std::optional<CommandResult> out;
    auto run = [&]() -> QCoro::Task<> {
        // Text that is not valid JSON gives a null document, whose object() is empty. Every
        // argument text in these tests is valid JSON.
        out = co_await registry.invoke(name, QJsonDocument::fromJson(argsJson).object());
    };
    spawn(run(), name);
    return out.value_or(CommandResult::fail(QStringLiteral("did not finish")));
}

// Both handlers capture runs by reference, so the caller's int must outlive the returned registry.
// Each test keeps it in the same scope.
CommandRegistry sampleRegistry(int& runs) {
    CommandRegistry registry;
    registry.addSync(
        QStringLiteral("ble_connect"),
        {arg(QStringLiteral("deviceId"), ArgType::String), arg(QStringLiteral("timeoutMs"), ArgType::Integer)},
        [&runs](const QJsonObject& a) {
            ++runs;
            return CommandResult::ok(a.value(QStringLiteral("deviceId")));
        });
    registry.addSync(
        QStringLiteral("ble_write"),
        {arg(QStringLiteral("value"), ArgType::ByteList), optionalArg(QStringLiteral("note"), ArgType::String)},
        [&runs](const QJsonObject&) {
            ++runs;
            return CommandResult::ok(QJsonValue::Null);
        });
    return registry;
}

} // namespace

TEST(CommandRegistry, RunsAKnownCommandWithGoodArguments) {
    int runs = 0;
    const auto registry = sampleRegistry(runs);
    const auto result = call(registry, QStringLiteral("ble_connect"), R"({"deviceId":"AB","timeoutMs":0})");
    ASSERT_TRUE(result.isOk()) << result.error().toStdString();
    EXPECT_EQ(result.value().toString(), QStringLiteral("AB"));
    EXPECT_EQ(runs, 1);
}

TEST(CommandRegistry, RefusesBeforeRunning) {
    struct Case {
        const char* name;
        QByteArray args;
        const char* error;
    };
    // A null value gets the same message as a missing key. 1.5 is a number but not a whole one.
    // Both 256 and -1 fall outside the byte range.
    const Case cases[] = {
        {"ble_nope", "{}", "Unknown command: ble_nope"},
        {"ble_connect", R"({"timeoutMs":5})", "ble_connect: missing argument \"deviceId\""},
        {"ble_connect", R"({"deviceId":null,"timeoutMs":5})", "ble_connect: missing argument \"deviceId\""},
        {"ble_connect", R"({"deviceId":7,"timeoutMs":5})", "ble_connect: argument \"deviceId\" must be a text"},
        {"ble_connect", R"({"deviceId":"A","timeoutMs":1.5})",
         "ble_connect: argument \"timeoutMs\" must be a whole number"},
        {"ble_write", R"({"value":[1,256]})", "ble_write: argument \"value\" must be a list of bytes (0 to 255)"},
        {"ble_write", R"({"value":[1,-1]})", "ble_write: argument \"value\" must be a list of bytes (0 to 255)"},
        {"ble_write", R"({"value":[1],"note":3})", "ble_write: argument \"note\" must be a text"},
    };
    for (const Case& c : cases) {
        int runs = 0;
        // A fresh registry per case resets the counter, so any run counted belongs to that case
        // alone.
        const auto registry = sampleRegistry(runs);
        const auto result = call(registry, QString::fromUtf8(c.name), c.args);
        EXPECT_FALSE(result.isOk()) << c.args.constData();
        EXPECT_EQ(result.error(), QString::fromUtf8(c.error));
        EXPECT_EQ(runs, 0) << c.args.constData();
    }
}

// Rules beyond the type: a range, a length, a set of values. The page is untrusted; a handler
// only ever sees values inside its rules.
TEST(CommandRegistry, ArgumentRulesAreCheckedBeforeRunning) {
    CommandRegistry registry;
    int runs = 0;
    registry.addSync(QStringLiteral("rig_set_profile"),
                     {arg(QStringLiteral("profile"), ArgType::Integer).from(1, 5),
                      optionalArg(QStringLiteral("percent"), ArgType::Number).from(0, 100),
                      optionalArg(QStringLiteral("name"), ArgType::String).atMost(29),
                      optionalArg(QStringLiteral("mode"), ArgType::Integer)
                          .only([](const QJsonValue& v) { return v.toInt() == 161 || v.toInt() == 177; },
                                QStringLiteral("161 or 177")),
                      optionalArg(QStringLiteral("notes"), ArgType::String)},
                     [&runs](const QJsonObject&) {
                         ++runs;
                         return CommandResult::ok(true);
                     });
    // notes has no atMost of its own. One character past DEFAULT_MAX_CHARS is therefore refused,
    // with the default limit named in the message (65536 in the expected text).
    const QByteArray huge = QByteArray(ArgSpec::DEFAULT_MAX_CHARS + 1, 'x');
    const struct {
        QByteArray args;
        const char* error; // empty: runs
    } cases[] = {
        {R"({"profile":1})", ""},
        {R"({"profile":5,"percent":100,"name":"twenty-nine characters long!!","mode":177})", ""},
        {R"({"profile":0})", "rig_set_profile: argument \"profile\" must be a whole number from 1 to 5"},
        {R"({"profile":200})", "rig_set_profile: argument \"profile\" must be a whole number from 1 to 5"},
        {R"({"profile":-1e300})", "rig_set_profile: argument \"profile\" must be a whole number"},
        {R"({"profile":1,"percent":100.5})", "rig_set_profile: argument \"percent\" must be a number from 0 to 100"},
        {R"({"profile":1,"percent":-0.1})", "rig_set_profile: argument \"percent\" must be a number from 0 to 100"},
        {R"({"profile":1,"name":"thirty characters, one too many"})",
         "rig_set_profile: argument \"name\" must be a text of at most 29 characters"},
        {R"({"profile":1,"mode":193})", "rig_set_profile: argument \"mode\" must be 161 or 177"},
        {R"({"profile":1,"notes":")" + huge + R"("})",
         "rig_set_profile: argument \"notes\" must be a text of at most 65536 characters"},
    };
    for (const auto& c : cases) {
        const int before = runs;
        const auto result = call(registry, QStringLiteral("rig_set_profile"), c.args);
        // Mapping success to an empty string lets one comparison cover both the accepting and the
        // refusing cases.
        EXPECT_EQ(result.isOk() ? QString() : result.error(), QString::fromUtf8(c.error))
            << c.args.left(120).constData();
        // A case with an empty error text must add exactly one run, and any other case must add
        // none.
        EXPECT_EQ(runs, before + (*c.error ? 0 : 1)) << c.args.left(120).constData();
    }
}

TEST(PageBridge, AnswersWithJsonTextAndErrorsAsText) {
    int runs = 0;
    const auto registry = sampleRegistry(runs);
    PageBridge bridge(registry);
    QSignalSpy replies(&bridge, &PageBridge::replied);
    // There are three calls: a valid one whose value carries an escaped quote, an unknown command,
    // and argument text that is not JSON.
    bridge.invoke(QStringLiteral("1"), QStringLiteral("ble_connect"),
                  QStringLiteral(R"({"deviceId":"x\"y","timeoutMs":1})"));
    bridge.invoke(QStringLiteral("2"), QStringLiteral("nope"), QStringLiteral("{}"));
    bridge.invoke(QStringLiteral("3"), QStringLiteral("ble_connect"), QStringLiteral("not json"));
    ASSERT_EQ(replies.size(), 3);
    // The reply's third field is JSON text rather than a raw string, so the result keeps its
    // quotes and escapes. The unknown-command error is likewise sent as a quoted JSON string.
    EXPECT_EQ(replies[0], (QList<QVariant>{QStringLiteral("1"), true, QStringLiteral(R"("x\"y")")}));
    EXPECT_EQ(replies[1], (QList<QVariant>{QStringLiteral("2"), false, QStringLiteral(R"("Unknown command: nope")")}));
    // For malformed JSON only the failure flag is checked, not the message.
    EXPECT_FALSE(replies[2][1].toBool());
}

TEST(PageBridge, JsonTextOfScalars) {
    EXPECT_EQ(toJsonText(QJsonValue::Null), QStringLiteral("null"));
    EXPECT_EQ(toJsonText(12), QStringLiteral("12"));
    EXPECT_EQ(toJsonText(true), QStringLiteral("true"));
    // Arrays come out in compact form, with no spaces.
    EXPECT_EQ(toJsonText(QJsonArray{1, 2}), QStringLiteral("[1,2]"));
}
