#pragma once

#include <QString>
#include <QStringList>

namespace vorpin {
class CommandRegistry;
class KeyValueStore;
} // namespace vorpin

namespace vorpin::page {

// The one value the page keeps for itself: whether the navigation bar is hidden ("1" or "0").
inline const QString NAV_HIDDEN_KEY = QStringLiteral("switch2_nav_hidden");
// The keys the page owns. Everything else in the store is C++'s: switches such as the local
// control server's, the profile maps, the token; the page reaches those only through the
// commands of their areas, which apply their rules.
inline const QStringList PAGE_KEYS{NAV_HIDDEN_KEY};
// A page value is a flag or a short text; nothing the page keeps comes near this.
inline constexpr qsizetype PAGE_VALUE_MAX_CHARS = 1024;

// store_get {key} and store_set {key, value}: the page's own view flags in the key-value store,
// for the keys of PAGE_KEYS only, with values up to PAGE_VALUE_MAX_CHARS.
void registerStoreCommands(CommandRegistry& registry, KeyValueStore& store);

} // namespace vorpin::page
