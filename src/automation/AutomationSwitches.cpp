/*
 * Keeps the two automation switches in the key-value store as "1" or "0"; only exactly "1" reads
 * as on. Each write tells every subscriber, even when the value did not change.
 */
#include "automation/AutomationSwitches.h"

#include "runtime/KeyValueStore.h"

namespace vorpin::automation {

bool AutomationSwitches::readLocalEnabled() const {
    return store_.value(LOCAL_ENABLED_KEY) == QStringLiteral("1");
}

void AutomationSwitches::writeLocalEnabled(bool enabled) {
    write(LOCAL_ENABLED_KEY, enabled);
}

bool AutomationSwitches::readCloudEnabled() const {
    return store_.value(CLOUD_ENABLED_KEY) == QStringLiteral("1");
}

void AutomationSwitches::writeCloudEnabled(bool enabled) {
    write(CLOUD_ENABLED_KEY, enabled);
}

void AutomationSwitches::write(const QString& key, bool enabled) {
    // Stored before subscribers run, so their reads see the new value.
    store_.set(key, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    const auto subscribers = subscribers_; // a subscriber may subscribe again
    for (const auto& notify : subscribers)
        notify();
}

} // namespace vorpin::automation
