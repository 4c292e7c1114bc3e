#pragma once

#include "profiles/ProfileLimits.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <algorithm>

namespace vorpin::rig {

// Byte values shared by command frames and reports.
inline constexpr int FLAG_ON = 170; // 0xAA; off is 0
inline constexpr int UNIT_CELSIUS = 12;
inline constexpr int UNIT_FAHRENHEIT = 15;

using profiles::FIRST_PROFILE;
using profiles::isProfileNumber;
using profiles::LAST_PROFILE;
using profiles::MAX_TEMP_F;
using profiles::MIN_TEMP_F;

inline constexpr int clampTempF(int tempF) {
    return std::clamp(tempF, MIN_TEMP_F, MAX_TEMP_F);
}

// Rounds towards negative infinity, also for negative numerators.
inline constexpr int floorDiv(int numerator, int denominator) {
    const int q = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? q - 1 : q;
}

// The Celsius twin carried next to a Fahrenheit value in frames: floor((F - 32) * 5 / 9).
inline constexpr int fahrenheitToRigCelsius(int tempF) {
    return floorDiv((tempF - 32) * 5, 9);
}

// C * 9 / 5 + 32, rounded to the nearest whole degree with halves going up.
inline constexpr int celsiusToFahrenheit(int tempC) {
    return floorDiv(tempC * 18 + 320 + 5, 10);
}

inline constexpr quint8 lowByte(int value) {
    return static_cast<quint8>(value & 0xFF);
}
inline constexpr quint8 highByte(int value) {
    return static_cast<quint8>((value >> 8) & 0xFF);
}
inline constexpr int signedByte(quint8 value) {
    return value < 128 ? value : value - 256;
}

// Text sent by the rig (serial number, firmware version): UTF-8 with invalid sequences replaced,
// characters of the Unicode "Other" categories removed, then trimmed.
QString cleanRigText(QByteArrayView bytes);

} // namespace vorpin::rig
