/*
 * Checks how AppSettingsStore maps stored texts to an AppSettings value and back. Reads fall back
 * to the defaults for missing or unreadable texts and clamp the threshold. Writes store one text
 * per setting and tell every subscriber with SOURCE_LOCAL. Remote batches are clamped, filtered of
 * values the store rejects, stored, and announced once with SOURCE_REMOTE. Each case builds a
 * fresh default KeyValueStore, so no case sees another's keys.
 */
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace vorpin;
using namespace vorpin::settings;

namespace {

// One notification as a subscriber received it: the settings passed in and the source tag.
struct Told {
    AppSettings settings;
    QString source;
};

} // namespace

TEST(AppSettings, NothingStoredReadsAsTheDefaults) {
    KeyValueStore store;
    const AppSettings s = AppSettingsStore(store).readAppSettings();
    EXPECT_FALSE(s.autoConnect);
    EXPECT_TRUE(s.lowBatteryEnabled);
    EXPECT_EQ(s.lowBatteryThreshold, 20);
    EXPECT_FALSE(s.lowBatteryDismissed);
    EXPECT_FALSE(s.advancedStealth);
    EXPECT_FALSE(s.nativePromoDismissed);
    EXPECT_EQ(s.tamselShown, std::nullopt);
}

TEST(AppSettings, StoredTextsReadAsTheTableSays) {
    struct Case {
        const char* key;
        const char* stored;
        std::function<bool(const AppSettings&)> expect;
    };
    // Threshold texts are clamped to 5..50, so 70 reads as 50, 2 as 5 and an overflowing number as
    // 50, while "lots" reads as the default 20 and 35.9 as 35. "1" turns autoConnect on but "true"
    // does not. "0" and "yes" both read the warning as off. "0" leaves the promo undismissed while
    // "x" marks it dismissed. tamselShown keeps "yes" but drops "maybe".
    const std::vector<Case> cases{
        {"switch2_lowbat_threshold", "7", [](const AppSettings& s) { return s.lowBatteryThreshold == 7; }},
        {"switch2_lowbat_threshold", "70", [](const AppSettings& s) { return s.lowBatteryThreshold == 50; }},
        {"switch2_lowbat_threshold", "2", [](const AppSettings& s) { return s.lowBatteryThreshold == 5; }},
        {"switch2_lowbat_threshold", "lots", [](const AppSettings& s) { return s.lowBatteryThreshold == 20; }},
        {"switch2_lowbat_threshold", "35.9", [](const AppSettings& s) { return s.lowBatteryThreshold == 35; }},
        {"switch2_lowbat_threshold", "99999999999999999999",
         [](const AppSettings& s) { return s.lowBatteryThreshold == 50; }},
        {"switch2_autoconnect", "1", [](const AppSettings& s) { return s.autoConnect; }},
        {"switch2_autoconnect", "true", [](const AppSettings& s) { return !s.autoConnect; }},
        {"switch2_lowbat_enabled", "0", [](const AppSettings& s) { return !s.lowBatteryEnabled; }},
        {"switch2_lowbat_enabled", "yes", [](const AppSettings& s) { return !s.lowBatteryEnabled; }},
        {"switch2_native_promo_dismissed", "0", [](const AppSettings& s) { return !s.nativePromoDismissed; }},
        {"switch2_native_promo_dismissed", "x", [](const AppSettings& s) { return s.nativePromoDismissed; }},
        {"switch2_tamsel_shown", "yes", [](const AppSettings& s) { return s.tamselShown == QStringLiteral("yes"); }},
        {"switch2_tamsel_shown", "maybe", [](const AppSettings& s) { return !s.tamselShown; }},
        {"switch2_stealth", "1", [](const AppSettings& s) { return s.advancedStealth; }},
    };
    for (const Case& c : cases) {
        KeyValueStore store;
        store.set(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        EXPECT_TRUE(c.expect(AppSettingsStore(store).readAppSettings())) << c.key << " = " << c.stored;
    }
}

TEST(AppSettings, ClampThresholdRoundsAndClampsFiniteNumbersOnly) {
    // 22.5 gives 23 and 22.4 gives 22 before the clamp to 5..50, so 3 and -10 give 5. NaN and both
    // infinities give the default 20.
    const std::vector<std::pair<double, int>> cases{{3, 5},
                                                    {5, 5},
                                                    {22.5, 23},
                                                    {22.4, 22},
                                                    {50, 50},
                                                    {51, 50},
                                                    {-10, 5},
                                                    {std::nan(""), 20},
                                                    {std::numeric_limits<double>::infinity(), 20},
                                                    {-std::numeric_limits<double>::infinity(), 20}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(clampThreshold(in), out) << in;
}

TEST(AppSettings, WritesStoreTheirTextAndTellEveryListenerLocal) {
    KeyValueStore store;
    AppSettingsStore settings(store);
    std::vector<Told> told;
    // This first listener always throws, and the next listener must still be told of every write.
    settings.subscribeAppSettings(
        [](const AppSettings&, const QString&) { throw std::runtime_error("broken listener"); });
    const auto remove = settings.subscribeAppSettings([&told](const AppSettings& s, const QString& source) {
        told.push_back({s, source});
    });

    settings.writeAppSetting(AppSetting::AutoConnect, true);
    settings.writeAppSetting(AppSetting::LowBatteryThreshold, 35);
    settings.writeAppSetting(AppSetting::TamselShown, QStringLiteral("no"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_autoconnect")), QStringLiteral("1"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_lowbat_threshold")), QStringLiteral("35"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_tamsel_shown")), QStringLiteral("no"));
    // An empty SettingValue removes the key rather than storing an empty text.
    settings.writeAppSetting(AppSetting::TamselShown, SettingValue());
    EXPECT_EQ(store.get(QStringLiteral("switch2_tamsel_shown")), std::nullopt);

    // Four writes, the removal included, give four notifications, each carrying the whole settings
    // as they stood after that write.
    ASSERT_EQ(told.size(), 4u);
    EXPECT_TRUE(told[0].settings.autoConnect);
    EXPECT_EQ(told[1].settings.lowBatteryThreshold, 35);
    for (const Told& t : told)
        EXPECT_EQ(t.source, SOURCE_LOCAL);

    // The function returned by subscribeAppSettings unsubscribes the listener, so the next write
    // adds nothing to told.
    remove();
    settings.writeAppSetting(AppSetting::AutoConnect, false);
    EXPECT_EQ(told.size(), 4u);
}

TEST(AppSettings, RemoteSettingsAreClampedFilteredAndToldOnce) {
    KeyValueStore store;
    AppSettingsStore settings(store);
    std::vector<Told> told;
    settings.subscribeAppSettings([&told](const AppSettings& s, const QString& source) {
        told.push_back({s, source});
    });

    // Threshold 3 is clamped and stored as "5". "later" is not kept for tamselShown, so that key
    // stays unset, yet advancedStealth still arrives. The subscriber gets one notification for the
    // whole batch, equal to the settings returned.
    const AppSettings after = settings.applyRemoteSettings(
        {.lowBatteryThreshold = 3, .advancedStealth = true, .tamselShown = QStringLiteral("later")});
    EXPECT_EQ(store.get(QStringLiteral("switch2_lowbat_threshold")), QStringLiteral("5"));
    EXPECT_EQ(store.get(QStringLiteral("switch2_tamsel_shown")), std::nullopt);
    EXPECT_EQ(after.lowBatteryThreshold, 5);
    EXPECT_TRUE(after.advancedStealth);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].source, SOURCE_REMOTE);
    EXPECT_EQ(told[0].settings, after);

    // Nothing to store: nobody is told.
    settings.applyRemoteSettings({.tamselShown = QStringLiteral("perhaps")});
    EXPECT_EQ(told.size(), 1u);
}
