/*
 * Decides whether Social is on from local data. The stored flag "1" answers at once; otherwise it
 * awaits the credential store for a kept session.
 */
#include "automation/SocialGate.h"

#include "runtime/CredentialStore.h"
#include "runtime/KeyValueStore.h"

namespace vorpin::automation {

QCoro::Task<bool> isSocialOn(KeyValueStore& store, CredentialStore& credentials) {
    if (store.value(SOCIAL_ENABLED_KEY) == QStringLiteral("1"))
        co_return true;
    const auto session = co_await credentials.read(SOCIAL_AUTH_KEY);
    co_return session.isOk() && session.value().has_value();
}

} // namespace vorpin::automation
