#pragma once

namespace vorpin {
class CommandRegistry;
class KeyValueStore;
} // namespace vorpin

namespace vorpin::page {

// store_get {key} and store_set {key, value}: the page's own view flags in the key-value store.
// Only keys beginning with "switch2_" are reachable, so the page cannot read or overwrite
// anything else kept there.
void registerStoreCommands(CommandRegistry& registry, KeyValueStore& store);

} // namespace vorpin::page
