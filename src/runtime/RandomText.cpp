/*
 * Builds random text from the readable alphabet, taking every character from one getentropy call.
 * The function rejects counts above 256 and throws when the system source fails.
 */
#include "runtime/RandomText.h"

#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace vorpin {

namespace {
// sizeof counts the terminating NUL of the string literal, hence the minus one.
constexpr std::size_t ALPHABET_SIZE = sizeof(RANDOM_TEXT_ALPHABET) - 1;
static_assert(ALPHABET_SIZE == 57);
// getentropy gives at most this many bytes a call.
constexpr std::size_t MOST_PER_DRAW = 256;
} // namespace

QString randomText(std::size_t count) {
    if (count > MOST_PER_DRAW)
        throw std::invalid_argument("randomText draws at most 256 bytes at once");
    std::vector<unsigned char> bytes(count);
    // With count 0, getentropy is not called and the result is an empty string.
    if (count > 0 && getentropy(bytes.data(), bytes.size()) != 0)
        throw std::runtime_error("the system's random source is not available");
    QString text;
    text.reserve(static_cast<qsizetype>(count));
    for (const unsigned char b : bytes)
        text.append(QLatin1Char(RANDOM_TEXT_ALPHABET[b % ALPHABET_SIZE]));
    return text;
}

} // namespace vorpin
