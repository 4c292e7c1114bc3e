#pragma once

#include <QString>

namespace vorpin {
class KeyValueStore;
}

namespace vorpin::automation {

inline const QString LOCAL_TOKEN_KEY = QStringLiteral("local_api_token");

// The token local scripts send with commands: the stored one, or a new one made from 24 bytes
// of the system's cryptographic random source and stored (a failed store is ignored; the token
// is still used for this run).
QString getLocalToken(KeyValueStore& store);

} // namespace vorpin::automation
