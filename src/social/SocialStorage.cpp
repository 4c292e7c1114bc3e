/*
 * Answers, from local storage alone, whether Social and its settings sync are on. The enabled flag
 * short-circuits, so the credential store is read only when the flag is not "1".
 */
#include "social/SocialStorage.h"

#include "runtime/CredentialStore.h"
#include "runtime/KeyValueStore.h"

namespace vorpin::social {

QCoro::Task<bool> isSocialOn(KeyValueStore& store, CredentialStore& credentials) {
    if (store.value(SOCIAL_ENABLED_KEY) == QStringLiteral("1"))
        co_return true;
    const auto session = co_await credentials.read(SESSION_STORAGE_KEY);
    co_return session.isOk() && session.value().has_value();
}

bool isSettingsSyncOn(const KeyValueStore& store) {
    return store.value(SOCIAL_SETTINGS_SYNC_KEY) == QStringLiteral("1");
}

} // namespace vorpin::social
