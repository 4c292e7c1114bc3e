/*
 * Holds the fixed table of light modes and decides, for a given firmware date, whether each mode
 * is offered or shown locked. It also turns the table into JSON for the page. Small builders fill
 * in each entry's category and colour list, and the winter and halloween builders add a minimum
 * firmware date. isLightModeAvailable and isLightModeLocked read only a mode's firmware bounds and
 * the given date. lightModesJson walks the table in order and asks both of them for every entry.
 */
#include "rig/LightModes.h"

#include <QJsonObject>

namespace vorpin::rig {
namespace {

// Minimum firmware date for every halloween theme. isLightModeLocked matches only the winter date,
// so halloween themes below this date are unavailable but never locked.
constexpr int HALLOWEEN_FIRMWARE_DATE = 260929;

// A solid mode carries exactly one colour, which lightModesJson exposes as `color` through
// colors.value(0). Neither firmware bound is set.
LightMode solid(int value, const char* name, const char* color) {
    return {value, QString::fromLatin1(name), QStringLiteral("solid"), {QString::fromLatin1(color)}, {}, {}};
}
// Only minFirmware can be set through this builder. No entry in the table below sets maxFirmware.
LightMode theme(int value, const char* name, QStringList colors, std::optional<int> minFirmware = std::nullopt) {
    return {value, QString::fromLatin1(name), QStringLiteral("theme"), std::move(colors), minFirmware, {}};
}
LightMode winter(int value, const char* name, QStringList colors) {
    return theme(value, name, std::move(colors), WINTER_THEMES_FIRMWARE_DATE);
}
LightMode halloween(int value, const char* name, QStringList colors) {
    return theme(value, name, std::move(colors), HALLOWEEN_FIRMWARE_DATE);
}

} // namespace

// Entries are in display order, not value order: winter codes 18, 19 and 34 to 37 and halloween
// codes 29 to 33 come before 10 to 17 and 24 to 28. Lookups must go by value, not by index.
// Stealth (0) is the only entry with no colours.
const std::vector<LightMode> LIGHT_MODES = {
    {0, QStringLiteral("Stealth"), QStringLiteral("stealth"), {}, {}, {}},
    theme(1, "Calm", {"#e5e7eb", "#9ca3af"}),
    solid(2, "Purple", "#a855f7"),
    solid(3, "Blue", "#3b82f6"),
    solid(4, "Cyan", "#06b6d4"),
    solid(5, "Green", "#22c55e"),
    solid(6, "Yellow", "#eab308"),
    solid(7, "Orange", "#f97316"),
    solid(8, "Red", "#ef4444"),
    solid(9, "Pink", "#ec4899"),
    winter(18, "Candy Cane", {"#f9d0d3", "#fffafb", "#f08691", "#e1181e", "#e8484b"}),
    winter(19, "Deck The Halls", {"#f9d005", "#04e600", "#7b9085", "#dd161b", "#0055c5"}),
    winter(34, "Poinsettia", {"#2f9f45", "#fff9fa", "#6b6a36", "#fafefc", "#ae3c27"}),
    winter(35, "Icicles", {"#0056ff", "#f9ffff", "#008fff", "#fafbff", "#00d1ff"}),
    winter(36, "Sleigh Bells", {"#fa925b", "#feaa61", "#f05e43", "#e0151c", "#e8372b"}),
    winter(37, "Wintergreen", {"#36d07a", "#05c253", "#7fe2ad", "#fbfefc", "#c7f2da"}),
    halloween(29, "Candy Corn", {"#f89d2a", "#fff2d2", "#ffe91d", "#f69e2a", "#fff5ed"}),
    halloween(30, "Redrum", {"#200704", "#e61510", "#e4c2c0", "#231c1c", "#e40300"}),
    halloween(31, "Skull & Bones", {"#222222", "#c1c1c1", "#1c1c1c", "#b8b8b8", "#090909"}),
    halloween(32, "Witches Brew", {"#0f041f", "#028a1f", "#5c0dc9", "#0f051b", "#01ba20"}),
    halloween(33, "Jack-O-Lantern", {"#231400", "#e44a01", "#fb7601", "#231400", "#e34101"}),
    theme(10, "Cali Sunset", {"#eab308", "#f97316", "#ec4899"}),
    theme(11, "Purple Haze", {"#a855f7", "#ec4899"}),
    theme(12, "Northern Lights", {"#3b82f6", "#22c55e", "#a855f7", "#06b6d4"}),
    theme(13, "Vegas Nights", {"#3b82f6", "#ec4899", "#eab308", "#06b6d4"}),
    theme(14, "Blue Dream", {"#3b82f6", "#06b6d4"}),
    theme(15, "Strawberry Cough", {"#ef4444", "#ec4899"}),
    theme(16, "Florida Groves", {"#f97316", "#eab308"}),
    theme(17, "Lime Light", {"#22c55e", "#eab308"}),
    theme(24, "Blue Cheese", {"#06b6d4", "#3b82f6", "#eab308", "#ffffff"}),
    theme(25, "Golden Goat", {"#3b82f6", "#f97316", "#eab308"}),
    theme(26, "Grape Ape", {"#a855f7", "#22c55e"}),
    theme(27, "Miami Vice", {"#a855f7", "#3b82f6"}),
    theme(28, "Purple Urkle", {"#ec4899", "#eab308", "#a855f7"}),
};

// Example: Candy Cane has a minimum of 261202. A firmwareDate of 261201 gives false, and so does
// no date at all, because a gated mode needs a known date. An ungated mode with no maxFirmware is
// available for any date.
bool isLightModeAvailable(const LightMode& mode, std::optional<int> firmwareDate) {
    if (mode.minFirmware && (!firmwareDate || *firmwareDate < *mode.minFirmware))
        return false;
    // A date equal to maxFirmware is already unavailable. With no known date, the upper bound is
    // ignored.
    return !(mode.maxFirmware && firmwareDate && *firmwareDate >= *mode.maxFirmware);
}

// Only the winter date is matched, so no other mode is ever locked. With no known firmware date
// this returns false, so a winter theme is then unavailable but not locked.
bool isLightModeLocked(const LightMode& mode, std::optional<int> firmwareDate) {
    return mode.minFirmware == WINTER_THEMES_FIRMWARE_DATE && firmwareDate &&
           *firmwareDate < WINTER_THEMES_FIRMWARE_DATE;
}

// Linear search over the table that returns the first mode with that code, or nullptr for an
// unknown code. The pointer refers into the const global table.
const LightMode* lightModeByValue(int value) {
    for (const LightMode& mode : LIGHT_MODES)
        if (mode.value == value)
            return &mode;
    return nullptr;
}

// Produces one object per table entry, in table order, so the array has as many entries as
// LIGHT_MODES for any firmware. Gating shows only through `available`, `locked` and the bound
// keys.
QJsonArray lightModesJson(std::optional<int> firmwareDate) {
    QJsonArray out;
    for (const LightMode& mode : LIGHT_MODES) {
        QJsonObject entry{{QStringLiteral("value"), mode.value},
                          {QStringLiteral("name"), mode.name},
                          {QStringLiteral("category"), mode.category},
                          {QStringLiteral("available"), isLightModeAvailable(mode, firmwareDate)},
                          {QStringLiteral("locked"), isLightModeLocked(mode, firmwareDate)}};
        // Stealth matches neither branch and gets neither `color` nor `colors`.
        if (mode.category == QLatin1String("solid"))
            entry.insert(QStringLiteral("color"), mode.colors.value(0));
        else if (mode.category == QLatin1String("theme"))
            entry.insert(QStringLiteral("colors"), QJsonArray::fromStringList(mode.colors));
        // A bound key appears only when that bound is set, so a missing key means that side is
        // ungated.
        if (mode.minFirmware)
            entry.insert(QStringLiteral("minFirmware"), *mode.minFirmware);
        if (mode.maxFirmware)
            entry.insert(QStringLiteral("maxFirmware"), *mode.maxFirmware);
        out.append(entry);
    }
    return out;
}

} // namespace vorpin::rig
