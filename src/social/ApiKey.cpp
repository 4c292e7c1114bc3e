/*
 * Makes a fresh API key from the prefix and 32 random characters, and derives the parts that may
 * be kept: the SHA-256 hex of its UTF-8 bytes and its last four characters.
 */
#include "social/ApiKey.h"

#include "runtime/RandomText.h"

#include <QCryptographicHash>

namespace vorpin::social {

namespace {
constexpr std::size_t KEY_CHARACTERS = 32;
constexpr qsizetype HINT_LENGTH = 4;
} // namespace

QString apiKeyHash(const QString& key) {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ApiKey makeApiKey() {
    ApiKey made;
    made.key = QString::fromLatin1(API_KEY_PREFIX) + randomText(KEY_CHARACTERS);
    made.hash = apiKeyHash(made.key);
    made.hint = made.key.right(HINT_LENGTH);
    return made;
}

} // namespace vorpin::social
