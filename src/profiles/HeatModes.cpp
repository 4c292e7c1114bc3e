/*
 * Looks modes up in the fixed HEAT_MODES table by rig code, key or share index and converts
 * between them. When a value is not in the table it falls back to Steady, an empty key or the
 * code's number.
 */
#include "profiles/HeatModes.h"

#include <algorithm>

namespace vorpin::profiles {

const HeatMode* heatModeByCode(int code) {
    const auto it =
        std::find_if(HEAT_MODES.begin(), HEAT_MODES.end(), [code](const HeatMode& m) { return m.code == code; });
    // The pointer refers into the static table and stays valid for the program's lifetime.
    return it == HEAT_MODES.end() ? nullptr : &*it;
}

const HeatMode* heatModeByKey(QStringView key) {
    const auto it =
        std::find_if(HEAT_MODES.begin(), HEAT_MODES.end(), [key](const HeatMode& m) { return m.key == key; });
    return it == HEAT_MODES.end() ? nullptr : &*it;
}

int shareIndexOfMode(int code) {
    const HeatMode* mode = heatModeByCode(code);
    return mode ? mode->shareIndex : 0;
}

int modeCodeOfShareIndex(int shareIndex) {
    // Indexes the table directly, relying on each entry's position being its shareIndex.
    return shareIndex >= 0 && shareIndex < int(HEAT_MODES.size()) ? HEAT_MODES[shareIndex].code : MODE_STEADY;
}

QString modeKey(int code) {
    const HeatMode* mode = heatModeByCode(code);
    return mode ? mode->key : QString();
}

QString modeName(int code) {
    const HeatMode* mode = heatModeByCode(code);
    return mode ? mode->name : QString::number(code);
}

std::optional<int> modeCodeOfKey(QStringView key) {
    const HeatMode* mode = heatModeByKey(key);
    return mode ? std::optional<int>(mode->code) : std::nullopt;
}

int effectiveMode(std::optional<int> activeProfileMode, int heatMode) {
    // A reported profile mode always wins, even a code outside the table.
    return activeProfileMode.value_or(heatMode);
}

} // namespace vorpin::profiles
