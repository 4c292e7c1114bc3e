#pragma once

#include "social/AuthSession.h"

#include <QCoroTask>
#include <QString>

namespace vorpin {
class CredentialStore;
class KeyValueStore;
} // namespace vorpin

namespace vorpin::social {

// Where this device keeps its Social state. The session (SESSION_STORAGE_KEY) and the recovery
// code are secrets and live only in the credential store; the two flags are plain application
// storage.
inline const QString SOCIAL_RECOVERY_KEY = QStringLiteral("switch2_social_recovery");
inline const QString SOCIAL_ENABLED_KEY = QStringLiteral("switch2_social_enabled");
inline const QString SOCIAL_SETTINGS_SYNC_KEY = QStringLiteral("switch2_social_settings_sync");

// Whether Social is on, from local storage only: the enabled flag is "1", or a session is
// kept in the credential store (a store that cannot be read counts as no session).
QCoro::Task<bool> isSocialOn(KeyValueStore& store, CredentialStore& credentials);

// Whether settings sync is on: the last known choice of the account, kept locally.
bool isSettingsSyncOn(const KeyValueStore& store);

} // namespace vorpin::social
