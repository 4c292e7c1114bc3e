/*
 * Supplies the settings objects that the settings commands are registered with, on top of
 * PageCommandTest's store, clock, facade and rig service. The low-battery alert only records each
 * opened dialog's battery level in dialogs. The cleaning assist starts and stops cleaning through
 * the facade, and reads connection and temperature from the fixture's rig state. Members are built
 * in declaration order, so ops and writer come after the service, holdDurations and ops that they
 * use.
 */
#pragma once

#include "page/PageCommandTest.h"
#include "page/SettingsCommands.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileWriter.h"
#include "rig/RigControls.h"
#include "rig/RigProfileOps.h"
#include "settings/AppSettings.h"
#include "settings/CleaningAssist.h"
#include "settings/LowBatteryAlert.h"

#include <vector>

namespace vorpin::test {

// The settings parts the sheets' commands work on, over the rig fixture.
class SettingsFixture : public PageCommandTest {
protected:
    page::SettingsParts settingsParts() { return {settings, lowBattery, cleaning, controls}; }

    settings::AppSettingsStore settings{store};
    std::vector<int> dialogs;
    settings::LowBatteryAlert lowBattery{settings, {.openDialog = [this](int b) { dialogs.push_back(b); }}};
    settings::CleaningAssist cleaning{clock,
                                      {.startClean = [this] { return facade.startClean(); },
                                       .stopClean = [this] { return facade.stopClean(); },
                                       .connected = [this] { return state().connected; },
                                       .temperature = [this] { return state().temperature; }}};
    rig::RigControls controls{facade, store, clock};
    profiles::HoldDurations holdDurations{store, clock};
    rig::RigProfileOps ops{*service};
    profiles::ProfileWriter writer{ops, holdDurations, clock};
};

} // namespace vorpin::test
