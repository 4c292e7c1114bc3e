#include "page/StoreCommands.h"
#include "bridge/CommandRegistry.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Spawn.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;

namespace {

struct StoreCommandsTest : ::testing::Test {
    KeyValueStore store;
    CommandRegistry registry;

    StoreCommandsTest() { page::registerStoreCommands(registry, store); }

    CommandResult call(const char* name, const QByteArray& argsJson) {
        std::optional<CommandResult> out;
        auto run = [&]() -> QCoro::Task<> {
            out = co_await registry.invoke(QString::fromUtf8(name), QJsonDocument::fromJson(argsJson).object());
        };
        spawn(run(), QString::fromUtf8(name));
        return out.value_or(CommandResult::fail(QStringLiteral("did not finish")));
    }
};

} // namespace

TEST_F(StoreCommandsTest, WritesAndReadsPageKeys) {
    EXPECT_TRUE(call("store_get", R"({"key":"switch2_nav_hidden"})").value().isNull());
    ASSERT_TRUE(call("store_set", R"({"key":"switch2_nav_hidden","value":"1"})").isOk());
    EXPECT_EQ(store.get(QStringLiteral("switch2_nav_hidden")), QStringLiteral("1"));
    EXPECT_EQ(call("store_get", R"({"key":"switch2_nav_hidden"})").value().toString(), QStringLiteral("1"));
}

TEST_F(StoreCommandsTest, RefusesKeysOutsideThePagePrefix) {
    store.set(QStringLiteral("local_api_token"), QStringLiteral("secret"));
    for (const char* key : {"local_api_token", "switch2_", "Switch2_nav_hidden", "x_switch2_a"}) {
        const QByteArray get = QByteArray(R"({"key":")") + key + R"("})";
        const QByteArray set = QByteArray(R"({"key":")") + key + R"(","value":"v"})";
        const auto read = call("store_get", get);
        EXPECT_FALSE(read.isOk()) << key;
        EXPECT_EQ(read.error(), QStringLiteral("store_get: key \"%1\" is not a page key").arg(QString::fromUtf8(key)));
        EXPECT_FALSE(call("store_set", set).isOk()) << key;
    }
    EXPECT_EQ(store.get(QStringLiteral("local_api_token")), QStringLiteral("secret"));
    EXPECT_FALSE(store.get(QStringLiteral("switch2_")).has_value());
}
