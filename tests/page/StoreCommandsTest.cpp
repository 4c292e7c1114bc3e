/*
 * Checks that store_get and store_set reach only the page's own keys in a KeyValueStore. Page keys
 * round-trip, any other key is refused for reading and writing however it is spelled, and a value
 * longer than PAGE_VALUE_MAX_CHARS is refused. Each command runs as a coroutine started by spawn,
 * and its result is read once spawn returns.
 */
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

    // The coroutine stores the command's result in out; a command that has not finished when spawn
    // returns leaves out empty and reads as "did not finish".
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
    // An absent key reads back as null, not as an error.
    EXPECT_TRUE(call("store_get", R"({"key":"switch2_nav_hidden"})").value().isNull());
    ASSERT_TRUE(call("store_set", R"({"key":"switch2_nav_hidden","value":"1"})").isOk());
    EXPECT_EQ(store.get(QStringLiteral("switch2_nav_hidden")), QStringLiteral("1"));
    EXPECT_EQ(call("store_get", R"({"key":"switch2_nav_hidden"})").value().toString(), QStringLiteral("1"));
}

// Only the page's own keys: the switches, maps and token that C++ owns are out of its reach,
// however they are spelled.
TEST_F(StoreCommandsTest, RefusesKeysThePageDoesNotOwn) {
    store.set(QStringLiteral("local_api_token"), QStringLiteral("secret"));
    store.set(QStringLiteral("switch2_profile_modes"), QStringLiteral(R"({"1":161})"));
    // Owned keys, the bare prefix, another letter case, the prefix placed later and a trailing
    // space are all refused alike.
    for (const char* key :
         {"local_api_token", "switch2_", "Switch2_nav_hidden", "x_switch2_a", "switch2_local_enabled",
          "switch2_remote_enabled", "switch2_profile_modes", "switch2_nav_hidden ", "switch2_social_enabled"}) {
        const QByteArray get = QByteArray(R"({"key":")") + key + R"("})";
        const QByteArray set = QByteArray(R"({"key":")") + key + R"(","value":"v"})";
        const auto read = call("store_get", get);
        EXPECT_FALSE(read.isOk()) << key;
        // The error quotes the key exactly as it was sent.
        EXPECT_EQ(read.error(), QStringLiteral("store_get: key \"%1\" is not a page key").arg(QString::fromUtf8(key)));
        EXPECT_FALSE(call("store_set", set).isOk()) << key;
    }
    // The refused writes changed no stored value and created no key.
    EXPECT_EQ(store.get(QStringLiteral("local_api_token")), QStringLiteral("secret"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_profile_modes")), QStringLiteral(R"({"1":161})"));
    EXPECT_FALSE(store.get(QStringLiteral("switch2_")).has_value());
    EXPECT_FALSE(store.get(QStringLiteral("switch2_local_enabled")).has_value());
}

TEST_F(StoreCommandsTest, AValueHasACappedSize) {
    const auto set = [this](qsizetype size) {
        return call("store_set",
                    QByteArray(R"({"key":"switch2_nav_hidden","value":")") + QByteArray(size, '1') + R"("})");
    };
    // A value of exactly PAGE_VALUE_MAX_CHARS is accepted; one character more is refused, with a
    // message giving the limit of 1024.
    EXPECT_TRUE(set(page::PAGE_VALUE_MAX_CHARS).isOk());
    const CommandResult tooLong = set(page::PAGE_VALUE_MAX_CHARS + 1);
    EXPECT_FALSE(tooLong.isOk());
    EXPECT_EQ(tooLong.error(), QStringLiteral("store_set: the value is longer than 1024 characters"));
    // A far larger value is refused too, and the value stored by the first call stays.
    EXPECT_FALSE(set(8 * 1024 * 1024).isOk());
    EXPECT_EQ(store.get(QStringLiteral("switch2_nav_hidden"))->size(), page::PAGE_VALUE_MAX_CHARS);
}
