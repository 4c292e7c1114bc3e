/*
 * Exposes the key-value store to the page through two synchronous commands, store_get and
 * store_set. Both take string arguments and refuse any key outside the "switch2_" prefix.
 */
#include "app/StoreCommands.h"

#include "bridge/CommandRegistry.h"
#include "runtime/KeyValueStore.h"

namespace vorpin {
namespace {

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");

bool isPageKey(const QString& key) {
    static const QString prefix = QStringLiteral("switch2_");
    // The bare prefix is refused: "switch2_" is not a page key, but "switch2_x" is.
    return key.startsWith(prefix) && key.size() > prefix.size();
}

CommandResult refuse(const QString& command, const QString& key) {
    return CommandResult::fail(QStringLiteral("%1: key \"%2\" is not a page key").arg(command, key));
}

} // namespace

void registerStoreCommands(CommandRegistry& registry, KeyValueStore& store) {
    registry.addSync(QStringLiteral("store_get"), {arg(kKey, ArgType::String)}, [&store](const QJsonObject& args) {
        const QString key = args.value(kKey).toString();
        if (!isPageKey(key))
            return refuse(QStringLiteral("store_get"), key);
        const auto value = store.get(key);
        // A key with no stored value answers JSON null rather than an error.
        return CommandResult::ok(value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    });
    registry.addSync(QStringLiteral("store_set"), {arg(kKey, ArgType::String), arg(kValue, ArgType::String)},
                     [&store](const QJsonObject& args) {
                         const QString key = args.value(kKey).toString();
                         if (!isPageKey(key))
                             return refuse(QStringLiteral("store_set"), key);
                         store.set(key, args.value(kValue).toString());
                         return CommandResult::ok(QJsonValue::Null);
                     });
}

} // namespace vorpin
