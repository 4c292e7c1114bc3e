#pragma once

#include <QString>

#include <optional>

namespace vorpin::rig {

// First firmware date whose rigs take a display unit and a temperature offset in 0xB9.
inline constexpr int QUICK_ADJUST_FIRMWARE_DATE = 261202;

// The six-digit date in a firmware text such as "2.1-261202-b": the second "-" piece must begin
// with six decimal digits. nullopt for a missing text or any other shape.
std::optional<int> firmwareDate(const std::optional<QString>& firmware);

inline bool hasQuickAdjust(std::optional<int> date) {
    return date && *date >= QUICK_ADJUST_FIRMWARE_DATE;
}

} // namespace vorpin::rig
