#include "automation/LocalToken.h"

#include "runtime/KeyValueStore.h"

#include <array>
#include <stdexcept>

#include <unistd.h>

namespace vorpin::automation {
namespace {

// Capitals without I and O, small letters without l, digits 2 to 9: nothing to misread.
constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
constexpr int ALPHABET_SIZE = sizeof(ALPHABET) - 1;
static_assert(ALPHABET_SIZE == 57);
constexpr char PREFIX[] = "vsc_";
constexpr std::size_t RANDOM_BYTES = 24;

QString makeToken() {
    std::array<unsigned char, RANDOM_BYTES> bytes{};
    // One draw from the kernel's generator; there is no weaker fallback.
    if (getentropy(bytes.data(), bytes.size()) != 0)
        throw std::runtime_error("the system's random source is not available");
    QString token = QString::fromLatin1(PREFIX);
    for (const unsigned char b : bytes)
        token.append(QLatin1Char(ALPHABET[b % ALPHABET_SIZE]));
    return token;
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
