#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vorpin::social {

// The 31 symbols of a recovery code: digits 2 to 9 and capitals without I, L and O, so that
// nothing can be misread as 0, 1 or another letter.
inline constexpr char RECOVERY_ALPHABET[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr int RECOVERY_SYMBOLS = 20;
inline constexpr int RECOVERY_GROUP = 5;

// One byte from a random source; production draws from the operating system's cryptographic
// generator, tests give a fixed sequence.
using RandomByte = std::function<std::uint8_t()>;
RandomByte systemRandomByte();

// A new code in canonical form (four groups of five joined by "-"). Bytes of 248 or more are
// thrown away so that every symbol is equally likely (248 = 31 * 8).
QString generateRecoveryCode(const RandomByte& next = systemRandomByte());

// What the user typed so far in canonical form: capitals, alphabet symbols only (the rest
// vanishes), at most 20, cut into groups of five from the left. Partial input stays partial.
QString normalizeRecoveryCode(const QString& input);
bool isValidRecoveryCode(const QString& input);

// The code without "-", in capitals: the account's password.
QString compactRecoveryCode(const QString& code);

// SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
QString sha256Hex(const QString& text);

// The synthetic address the account signs in with: "u" and the first 31 hex digits of the
// salted hash of the compact code, at the login domain. Only the Auth service ever sees it.
QString loginAddress(const QString& code, const QString& domain);

} // namespace vorpin::social
