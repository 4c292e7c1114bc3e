/*
 * Tests how SettingsSync moves app settings between the local AppSettingsStore and the fake
 * backend's row for user-1, with the fixture's manual clock driving every timer. Each test gets a
 * fresh store and sync object whose two gate lambdas read the socialOn and settingsSyncOn flags,
 * so a test closes a gate by flipping a flag. Uploads are checked through the backend's call log
 * and the row it kept.
 */
#include "socialsync/SettingsSync.h"
#include "SyncFixture.h"

namespace vorpin::test {
namespace {

using settings::AppSetting;

class SettingsSyncTest : public SyncFixture {
protected:
    // Declared before settingsSync, which is built from it, so member order guarantees the store
    // exists first.
    settings::AppSettingsStore appSettings{store};
    bool socialOn = true;
    bool settingsSyncOn = true;
    // Held in an optional so a test can destroy the sync object midway with reset(). The gate
    // lambdas capture this, so they read the flags at call time, not at construction.
    std::optional<socialsync::SettingsSync> settingsSync{std::in_place, appSettings, backend, clock,
                                                         socialsync::SettingsSync::Gates{
                                                             .socialOn = [this] { return socialOn; },
                                                             .settingsSync = [this] { return settingsSyncOn; },
                                                         }};
    QJsonObject uploaded() const { return backend.appSettings.value(QStringLiteral("user-1")); }
};

TEST_F(SettingsSyncTest, LocalChangesGoUpOnce1500msAfterTheLast) {
    appSettings.writeAppSetting(AppSetting::AdvancedStealth, true);
    // Timeline: first write at 0 ms, second at 1000 ms.
    clock.advance(1000);
    appSettings.writeAppSetting(AppSetting::LowBatteryThreshold, 35);
    // At 2499 ms the first write is well past 1500 ms but nothing went up, so the second write
    // restarted the wait.
    clock.advance(1499);
    EXPECT_EQ(backend.count("upsertAppSettings"), 0);
    // Reaching 1500 ms after the last write sends one upload holding both changes; the extra 100
    // ms is slack.
    clock.advance(1 + 100);
    ASSERT_EQ(backend.count("upsertAppSettings"), 1);
    // The whole row goes up, not only the two changed columns: untouched settings carry their
    // current values and tamsel_shown goes as null.
    EXPECT_EQ(uploaded(), (QJsonObject{{"user_id", "user-1"},
                                       {"auto_connect", false},
                                       {"low_battery_enabled", true},
                                       {"low_battery_threshold", 35},
                                       {"low_battery_dismissed", false},
                                       {"advanced_stealth", true},
                                       {"native_promo_dismissed", false},
                                       {"tamsel_shown", QJsonValue::Null}}));
}

TEST_F(SettingsSyncTest, SettingsFromTheAccountAreAppliedAndNotSentBack) {
    // Three awkward columns: a null, a threshold of 90 that is not taken (it still reads 50), and
    // a string for tamsel_shown that leaves it false.
    backend.appSettings.insert(QStringLiteral("user-1"), QJsonObject{{"auto_connect", true},
                                                                     {"low_battery_enabled", QJsonValue::Null},
                                                                     {"low_battery_threshold", 90},
                                                                     {"advanced_stealth", true},
                                                                     {"tamsel_shown", "maybe"}});
    finish(settingsSync->download());
    const settings::AppSettings now = appSettings.readAppSettings();
    EXPECT_TRUE(now.autoConnect);
    EXPECT_TRUE(now.lowBatteryEnabled) << "a null column leaves the setting alone";
    EXPECT_EQ(now.lowBatteryThreshold, 50);
    EXPECT_TRUE(now.advancedStealth);
    EXPECT_FALSE(now.tamselShown);
    // Applied downloads must not count as local edits, or they would echo back after the delay.
    clock.advance(10000);
    EXPECT_EQ(backend.count("upsertAppSettings"), 0);
}

TEST_F(SettingsSyncTest, NothingMovesWhileSocialOrSettingsSyncIsOff) {
    // One gate closed per pass, first social, then settings sync; either one alone must stop both
    // directions.
    for (auto [social, sync] : {std::pair{false, true}, std::pair{true, false}}) {
        socialOn = social;
        settingsSyncOn = sync;
        backend.appSettings.insert(QStringLiteral("user-1"), QJsonObject{{"advanced_stealth", true}});
        finish(settingsSync->download());
        // Toggling guarantees a real local change whatever the current value.
        appSettings.writeAppSetting(AppSetting::AutoConnect, !appSettings.readAppSettings().autoConnect);
        clock.advance(5000);
    }
    // Not even the download read went out, and the account's advanced_stealth never reached the
    // store.
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_FALSE(appSettings.readAppSettings().advancedStealth);
}

TEST_F(SettingsSyncTest, FailuresAreQuietAndAPendingUploadGoesWithTheShell) {
    // The download fails and is only awaited; the test goes on without any error surfacing.
    backend.failures.insert(QStringLiteral("readAppSettings"), FakeDeviceBackend::error("offline", ""));
    finish(settingsSync->download());
    backend.failures.clear();
    backend.userId.reset();
    // With no user id the fetch resolves to nothing without a request, so the read count stays at
    // the one failed call.
    EXPECT_FALSE(finish(settingsSync->fetchAppSettings()).value()) << "no session: none, and no request";
    EXPECT_EQ(backend.count("readAppSettings"), 1);
    backend.userId = QStringLiteral("user-1");
    appSettings.writeAppSetting(AppSetting::AdvancedStealth, true);
    EXPECT_TRUE(settingsSync->uploadPending());
    // Destroying the sync object with an upload pending drops it: running the clock past the delay
    // sends nothing.
    settingsSync.reset();
    clock.advance(5000);
    EXPECT_EQ(backend.count("upsertAppSettings"), 0);
}

} // namespace
} // namespace vorpin::test
