#pragma once

#include <QString>

#include <cstddef>

namespace vorpin {

// Capitals without I and O, small letters without l, digits 2 to 9: nothing to misread.
inline constexpr char RANDOM_TEXT_ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";

// count characters of that alphabet from count bytes drawn at once from the system's
// cryptographic random source (byte b gives the character at b mod 57). Throws when the
// source is not available: there is no weaker fallback.
QString randomText(std::size_t count);

} // namespace vorpin
