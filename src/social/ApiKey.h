#pragma once

#include <QString>

namespace vorpin::social {

// Every key starts with this; it tells a key of this application apart from other secrets.
inline constexpr char API_KEY_PREFIX[] = "vrk_";

// A new remote API key as made on this machine: only the hash and the hint leave it.
struct ApiKey {
    QString key;  // the prefix and 32 characters; shown once, never stored or logged
    QString hash; // SHA-256 of the whole key (UTF-8), 64 lower-case hex digits
    QString hint; // its last four characters
};

ApiKey makeApiKey();
QString apiKeyHash(const QString& key);

} // namespace vorpin::social
