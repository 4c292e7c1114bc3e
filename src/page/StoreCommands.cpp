/*
 * Exposes store_get and store_set to the page, limited to the keys listed in PAGE_KEYS. Any other
 * key fails with a message naming the command and the key, and store_set also refuses values
 * longer than PAGE_VALUE_MAX_CHARS. store_get answers the stored text, or JSON null when the key
 * has no value; store_set answers null after writing.
 */
#include "page/StoreCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "runtime/KeyValueStore.h"

namespace vorpin::page {
namespace {

const QString KEY = QStringLiteral("key");

CommandResult refuse(const QString& command, const QString& key) {
    // For example, store_get with key "x" fails with: store_get: key "x" is not a page key.
    return CommandResult::fail(QStringLiteral("%1: key \"%2\" is not a page key").arg(command, key));
}

} // namespace

void registerStoreCommands(CommandRegistry& registry, KeyValueStore& store) {
    registry.addSync(QStringLiteral("store_get"), {arg(KEY, ArgType::String)}, [&store](const QJsonObject& args) {
        const QString key = args.value(KEY).toString();
        if (!PAGE_KEYS.contains(key))
            return refuse(QStringLiteral("store_get"), key);
        const auto value = store.get(key);
        // A missing key answers null rather than an empty string, so the page can tell "never set"
        // apart from a stored empty value.
        return CommandResult::ok(value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    });
    registry.addSync(
        QStringLiteral("store_set"), {arg(KEY, ArgType::String), arg(VALUE, ArgType::String)},
        [&store](const QJsonObject& args) {
            const QString key = args.value(KEY).toString();
            if (!PAGE_KEYS.contains(key))
                return refuse(QStringLiteral("store_set"), key);
            const QString value = args.value(VALUE).toString();
            // The length is counted in QString units, so a value of exactly PAGE_VALUE_MAX_CHARS
            // (1024) is stored and one more character fails without writing anything.
            if (value.size() > PAGE_VALUE_MAX_CHARS)
                return CommandResult::fail(
                    QStringLiteral("store_set: the value is longer than %1 characters").arg(PAGE_VALUE_MAX_CHARS));
            store.set(key, value);
            return CommandResult::ok(QJsonValue::Null);
        });
}

} // namespace vorpin::page
