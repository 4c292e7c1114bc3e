/*
 * Returns the token stored under LOCAL_TOKEN_KEY. Only when that value is empty does it make a new
 * token, the fixed prefix followed by 24 characters from randomText, and store it.
 */
#include "automation/LocalToken.h"

#include "runtime/KeyValueStore.h"
#include "runtime/RandomText.h"

namespace vorpin::automation {
namespace {

constexpr char PREFIX[] = "vsc_";
constexpr std::size_t RANDOM_CHARACTERS = 24;

QString makeToken() {
    return QString::fromLatin1(PREFIX) + randomText(RANDOM_CHARACTERS);
}

} // namespace

QString getLocalToken(KeyValueStore& store) {
    const QString stored = store.value(LOCAL_TOKEN_KEY);
    if (!stored.isEmpty())
        return stored;
    const QString token = makeToken();
    store.set(LOCAL_TOKEN_KEY, token);
    return token;
}

} // namespace vorpin::automation
