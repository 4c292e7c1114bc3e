#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vorpin::profiles {

// Mode codes as the rig's frames carry them; everything outside the rig link stores these.
inline constexpr int MODE_STEADY = 161;
inline constexpr int MODE_ASCENT = 177;
inline constexpr int MODE_DESCENT = 193;
inline constexpr int MODE_VALLEY = 209;
inline constexpr int MODE_HILL = 225;
inline constexpr int MODE_CUSTOM = 241;

struct HeatMode {
    int shareIndex; // what share codes and social sync carry
    int code;
    QString key; // lower-case name: automation argument and style class
    QString name;
    QString icon; // button icon path in a 14 by 10 box; empty: the button shows the word only
};

// The fixed order is the share index.
inline const std::array<HeatMode, 6> HEAT_MODES{{
    {0, MODE_STEADY, QStringLiteral("steady"), QStringLiteral("Steady"), QStringLiteral("M1 5h12")},
    {1, MODE_ASCENT, QStringLiteral("ascent"), QStringLiteral("Ascent"), QStringLiteral("M1 8 L13 2")},
    {2, MODE_DESCENT, QStringLiteral("descent"), QStringLiteral("Descent"), QStringLiteral("M1 2 L13 8")},
    {3, MODE_VALLEY, QStringLiteral("valley"), QStringLiteral("Valley"), QStringLiteral("M1 3 Q7 10 13 3")},
    {4, MODE_HILL, QStringLiteral("hill"), QStringLiteral("Hill"), QStringLiteral("M1 7 Q7 0 13 7")},
    {5, MODE_CUSTOM, QStringLiteral("custom"), QStringLiteral("Custom"), QString()},
}};

// nullptr when the code or key is not in the table.
const HeatMode* heatModeByCode(int code);
const HeatMode* heatModeByKey(QStringView key);

// A code outside the table encodes as 0 (Steady).
int shareIndexOfMode(int code);
// 0 to 5 give the table's code; anything else (6 and 7 fit a three-bit field) means Steady.
int modeCodeOfShareIndex(int shareIndex);
// Key of a code, empty when the code is not in the table.
QString modeKey(int code);
// Name of a code; a code outside the table shows as its number.
QString modeName(int code);
// Code of a key ("steady" to "custom"), nullopt for any other text.
std::optional<int> modeCodeOfKey(QStringView key);

// The mode the active profile runs: its reported profile mode, else the rig's heat mode.
int effectiveMode(std::optional<int> activeProfileMode, int heatMode);

} // namespace vorpin::profiles
