#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::rig {
class RigControls;
}

namespace vorpin::settings {
class AppSettingsStore;
class CleaningAssist;
class LowBatteryAlert;
} // namespace vorpin::settings

namespace vorpin::page {

struct SettingsParts {
    settings::AppSettingsStore& settings;
    settings::LowBatteryAlert& lowBattery;
    settings::CleaningAssist& cleaning;
    rig::RigControls& controls;
};

// The sheets' and dialogs' commands: settings_read and settings_write (through the settings
// store), settings_number_commit (the number box), settings_save_device_name,
// lights_set_brightness (nothing while Advanced stealth is on) and the cleaning assist's
// cleaning_state, cleaning_start, cleaning_cancel and cleaning_close.
void registerSettingsCommands(CommandRegistry& registry, const SettingsParts& parts);

// Events: "settings:changed" {settings, source} after each change, "settings:low_battery"
// {battery} when the low-battery dialog should open, "cleaning:state" on each cleaning change.
// Also binds the parts to the rig: the Advanced stealth setting to the binding, the rig's
// reports to the low-battery warning and the cleaning assist.
void connectSettings(const SettingsParts& parts, EventSink events);

} // namespace vorpin::page
