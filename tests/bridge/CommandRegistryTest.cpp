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
    std::optional<CommandResult> out;
    auto run = [&]() -> QCoro::Task<> {
        out = co_await registry.invoke(name, QJsonDocument::fromJson(argsJson).object());
    };
    spawn(run(), name);
    return out.value_or(CommandResult::fail(QStringLiteral("did not finish")));
}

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
        const auto registry = sampleRegistry(runs);
        const auto result = call(registry, QString::fromUtf8(c.name), c.args);
        EXPECT_FALSE(result.isOk()) << c.args.constData();
        EXPECT_EQ(result.error(), QString::fromUtf8(c.error));
        EXPECT_EQ(runs, 0) << c.args.constData();
    }
}

TEST(PageBridge, AnswersWithJsonTextAndErrorsAsText) {
    int runs = 0;
    const auto registry = sampleRegistry(runs);
    PageBridge bridge(registry);
    QSignalSpy replies(&bridge, &PageBridge::replied);
    bridge.invoke(QStringLiteral("1"), QStringLiteral("ble_connect"),
                  QStringLiteral(R"({"deviceId":"x\"y","timeoutMs":1})"));
    bridge.invoke(QStringLiteral("2"), QStringLiteral("nope"), QStringLiteral("{}"));
    bridge.invoke(QStringLiteral("3"), QStringLiteral("ble_connect"), QStringLiteral("not json"));
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[0], (QList<QVariant>{QStringLiteral("1"), true, QStringLiteral(R"("x\"y")")}));
    EXPECT_EQ(replies[1], (QList<QVariant>{QStringLiteral("2"), false, QStringLiteral(R"("Unknown command: nope")")}));
    EXPECT_FALSE(replies[2][1].toBool());
}

TEST(PageBridge, JsonTextOfScalars) {
    EXPECT_EQ(toJsonText(QJsonValue::Null), QStringLiteral("null"));
    EXPECT_EQ(toJsonText(12), QStringLiteral("12"));
    EXPECT_EQ(toJsonText(true), QStringLiteral("true"));
    EXPECT_EQ(toJsonText(QJsonArray{1, 2}), QStringLiteral("[1,2]"));
}
