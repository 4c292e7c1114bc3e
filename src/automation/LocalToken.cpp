#include "automation/LocalToken.h"

#include "runtime/KeyValueStore.h"

#include <array>
#include <stdexcept>

#include <unistd.h>

namespace vorpin::automation {
namespace {

// Capitals without I and O, small letters without l, digits 2 to 9: nothing to misread.
constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
constexpr int kAlphabetSize = sizeof(kAlphabet) - 1;
static_assert(kAlphabetSize == 57);
constexpr char kPrefix[] = "vsc_";
constexpr std::size_t kRandomBytes = 24;

QString makeToken() {
    std::array<unsigned char, kRandomBytes> bytes{};
    // One draw from the kernel's generator; there is no weaker fallback.
    if (getentropy(bytes.data(), bytes.size()) != 0)
        throw std::runtime_error("the system's random source is not available");
    QString token = QString::fromLatin1(kPrefix);
    for (const unsigned char b : bytes)
        token.append(QLatin1Char(kAlphabet[b % kAlphabetSize]));
    return token;
}

} // namespace

QString getLocalToken(KeyValueStore& store) {
    const QString stored = store.value(kLocalTokenKey);
    if (!stored.isEmpty())
        return stored;
    const QString token = makeToken();
    store.set(kLocalTokenKey, token);
    return token;
}

} // namespace vorpin::automation
