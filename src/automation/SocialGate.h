#pragma once

#include <QCoroTask>
#include <QString>

namespace vorpin {
class CredentialStore;
class KeyValueStore;
} // namespace vorpin

namespace vorpin::automation {

inline const QString SOCIAL_ENABLED_KEY = QStringLiteral("switch2_social_enabled");
inline const QString SOCIAL_AUTH_KEY = QStringLiteral("switch2_social_auth");

// Whether Social is on, from local storage only: the enabled flag is "1", or a session is
// kept in the credential store (a store that cannot be read counts as no session).
QCoro::Task<bool> isSocialOn(KeyValueStore& store, CredentialStore& credentials);

} // namespace vorpin::automation
