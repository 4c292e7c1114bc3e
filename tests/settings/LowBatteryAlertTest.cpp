/*
 * Runs LowBatteryAlert against stored settings with the default threshold of 20, feeding it
 * battery reports and recording each dialog, notification and permission request. A level at or
 * below the threshold warns once, and it warns again only after the alert re-arms. It re-arms when
 * the level rises above the threshold, while charging, on a disconnect, or when the warning is
 * turned on. The dialog shows while the window is visible and the notification while it is in the
 * background; dismissed hides only the dialog, and disabled hides both.
 */
#include "settings/LowBatteryAlert.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::settings;

namespace {

struct AlertFixture : ::testing::Test {
    KeyValueStore store;
    AppSettingsStore settings{store};
    std::vector<int> dialogs;
    std::vector<int> notifications;
    int permissionRequests = 0;
    bool background = false;
    // Each callback records its argument, so a case can check what the alert asked for and how
    // often.
    LowBatteryAlert alert{settings,
                          {.openDialog = [this](int b) { dialogs.push_back(b); },
                           .notify = [this](int b) { notifications.push_back(b); },
                           .inBackground = [this] { return background; },
                           .requestPermission = [this] { ++permissionRequests; }}};

    // Reports a connected rig at the given level, with charging off unless asked.
    void level(int battery, bool charging = false) {
        alert.evaluate({.connected = true, .battery = battery, .charging = charging});
    }
    void levels(std::initializer_list<int> list) {
        for (int b : list)
            level(b);
    }
};

} // namespace

TEST_F(AlertFixture, FallingThroughTheThresholdWarnsOnceAndRisingAboveReArms) {
    // With the default threshold of 20 the warning comes at 20, and 19 and 18 add nothing.
    levels({21, 20, 19, 18});
    EXPECT_EQ(dialogs, std::vector<int>{20});
    // 21 re-arms the alert, so 20 warns a second time.
    levels({21, 20});
    EXPECT_EQ(dialogs, (std::vector<int>{20, 20}));
    // Hovering at or below the threshold is no new crossing.
    levels({20, 19, 20});
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(notifications.empty()) << "the window is visible";
}

TEST_F(AlertFixture, IgnoresLevelsOutsideOneToHundred) {
    // 0 and 101 are skipped, so 50 stays the last level and 10 counts as the crossing.
    levels({0, 101, 50, 0});
    EXPECT_TRUE(dialogs.empty());
    level(10);
    EXPECT_EQ(dialogs, std::vector<int>{10});
}

TEST_F(AlertFixture, ChargingForgetsTheLevelSoUnpluggingBelowTheThresholdWarns) {
    // While charging no level warns and the level is forgotten, so unplugging at 18 warns at once.
    level(18, true);
    level(18, true);
    EXPECT_TRUE(dialogs.empty());
    level(18, false);
    EXPECT_EQ(dialogs, std::vector<int>{18});
}

TEST_F(AlertFixture, DisconnectingReArms) {
    levels({30, 15});
    // Disconnecting clears warned, so 15 warns again without first rising above 20.
    alert.evaluate({.connected = false, .battery = 15});
    EXPECT_FALSE(alert.warned());
    level(15);
    EXPECT_EQ(dialogs, (std::vector<int>{15, 15}));
}

TEST_F(AlertFixture, RaisingTheThresholdAboveTheLevelWarnsAtOnce) {
    level(30);
    EXPECT_TRUE(dialogs.empty());
    // 30 already lies under the new threshold of 35, so setting it stores the text and warns
    // immediately.
    alert.setThreshold(35);
    EXPECT_EQ(store.get(QStringLiteral("switch2_lowbat_threshold")), QStringLiteral("35"));
    EXPECT_EQ(dialogs, std::vector<int>{30});
    // The same threshold again is no change and warns no more.
    alert.setThreshold(35);
    EXPECT_EQ(dialogs.size(), 1u);
    // 200 is clamped to 50 and stored, and the change re-checks the level of 30, which warns
    // again.
    alert.setThreshold(200);
    EXPECT_EQ(settings.readAppSettings().lowBatteryThreshold, 50);
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(AlertFixture, DismissedKeepsTheDialogAwayButTheBackgroundNotificationGoesOut) {
    // Dismissed before any level arrives: with the window in the background, only the notification
    // goes out.
    alert.dismiss();
    background = true;
    levels({25, 20});
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(notifications, std::vector<int>{20});
}

TEST_F(AlertFixture, DisabledWarnsNeitherWayYetStillCountsTheCrossing) {
    // warned is set even though nothing was shown.
    settings.writeAppSetting(AppSetting::LowBatteryEnabled, false);
    background = true;
    levels({25, 20});
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(notifications.empty());
    EXPECT_TRUE(alert.warned());
}

TEST_F(AlertFixture, TurningTheWarningOnClearsDismissedAsksPermissionAndReArms) {
    settings.writeAppSetting(AppSetting::LowBatteryEnabled, false);
    alert.dismiss();
    levels({25, 20});
    // Turning the warning on stores dismissed as "0", asks for permission once, and re-arms the
    // alert, so the current level of 20 warns at once.
    alert.setEnabled(true);
    EXPECT_EQ(store.get(QStringLiteral("switch2_lowbat_dismissed")), QStringLiteral("0"));
    EXPECT_EQ(permissionRequests, 1);
    EXPECT_EQ(dialogs, std::vector<int>{20});
}

TEST_F(AlertFixture, TurningTheWarningOffKeepsDismissedAndAsksNothing) {
    alert.dismiss();
    alert.setEnabled(false);
    EXPECT_EQ(store.get(QStringLiteral("switch2_lowbat_dismissed")), QStringLiteral("1"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_lowbat_enabled")), QStringLiteral("0"));
    EXPECT_EQ(permissionRequests, 0);
}

TEST_F(AlertFixture, PermissionIsAskedOnTheFirstConnectOfTheRunOnly) {
    // The reconnect after a disconnect does not ask again, so only one request is counted.
    level(80);
    alert.evaluate({.connected = false});
    level(80);
    EXPECT_EQ(permissionRequests, 1);
}

TEST(LowBatteryText, NamesThePercentage) {
    EXPECT_EQ(lowBatteryText(17), QStringLiteral("Your Switch is at 17% battery remaining."));
}
