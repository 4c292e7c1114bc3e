#include "page/StoreCommands.h"

#include "bridge/CommandRegistry.h"
#include "runtime/KeyValueStore.h"

namespace vorpin::page {
namespace {

const QString KEY = QStringLiteral("key");
const QString VALUE = QStringLiteral("value");

bool isPageKey(const QString& key) {
    static const QString prefix = QStringLiteral("switch2_");
    return key.startsWith(prefix) && key.size() > prefix.size();
}

CommandResult refuse(const QString& command, const QString& key) {
    return CommandResult::fail(QStringLiteral("%1: key \"%2\" is not a page key").arg(command, key));
}

} // namespace

void registerStoreCommands(CommandRegistry& registry, KeyValueStore& store) {
    registry.addSync(QStringLiteral("store_get"), {arg(KEY, ArgType::String)}, [&store](const QJsonObject& args) {
        const QString key = args.value(KEY).toString();
        if (!isPageKey(key))
            return refuse(QStringLiteral("store_get"), key);
        const auto value = store.get(key);
        return CommandResult::ok(value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    });
    registry.addSync(QStringLiteral("store_set"), {arg(KEY, ArgType::String), arg(VALUE, ArgType::String)},
                     [&store](const QJsonObject& args) {
                         const QString key = args.value(KEY).toString();
                         if (!isPageKey(key))
                             return refuse(QStringLiteral("store_set"), key);
                         store.set(key, args.value(VALUE).toString());
                         return CommandResult::ok(QJsonValue::Null);
                     });
}

} // namespace vorpin::page
