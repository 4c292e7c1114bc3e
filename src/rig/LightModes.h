#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorpin::rig {

// One light mode: its code (status report byte 6, settings frame), its name, "stealth",
// "solid" (one colour) or "theme" (a swatch drawn as a diagonal gradient of its colours), and
// the firmware dates that gate it.
struct LightMode {
    int value;
    QString name;
    QString category;
    QStringList colors;
    std::optional<int> minFirmware;
    std::optional<int> maxFirmware;
};

// Every light mode, in display order.
extern const std::vector<LightMode> LIGHT_MODES;

// The first firmware with the winter themes; older known firmware shows them locked.
inline constexpr int WINTER_THEMES_FIRMWARE_DATE = 261202;

// Unavailable below a minFirmware (or with no firmware date at all), or from a known
// maxFirmware on.
bool isLightModeAvailable(const LightMode& mode, std::optional<int> firmwareDate);
// Shown locked in the lights sheet: a winter theme on known firmware that predates it.
bool isLightModeLocked(const LightMode& mode, std::optional<int> firmwareDate);
const LightMode* lightModeByValue(int value);

// The table for the page, each entry with `available` and `locked` for the given firmware.
QJsonArray lightModesJson(std::optional<int> firmwareDate);

} // namespace vorpin::rig
