/*
 * Tests the one-line share preview text in both temperature units and the mapping between rig
 * profiles and share profiles. The mapping covers share index against mode code and when a curve
 * is carried or capped.
 */
#include "profiles/ShareDetail.h"
#include "profiles/HeatModes.h"

#include <gtest/gtest.h>

using namespace vorpin::profiles;

TEST(ShareDetail, DetailLinesInBothUnits) {
    const Curve curve{{400, 0}, {240, 5}, {450, 15}};
    struct Case {
        SharedProfile profile;
        TemperatureUnit unit;
        const char* text;
    };
    // 350 °F shows as 176.5 °C, in half degrees. The 240 °F curve point is left out of the detail.
    // An empty curve shows plain Custom. Index 7 has no name of its own and shows as Steady.
    const std::vector<Case> cases{
        {{500, 30, 0, std::nullopt}, TemperatureUnit::Fahrenheit, "500°F · Steady · 30s"},
        {{350, 45, 2, std::nullopt}, TemperatureUnit::Celsius, "176.5°C · Descent · 45s"},
        {{480, 45, 5, curve}, TemperatureUnit::Fahrenheit, "480°F · Custom [400°F/0s, 450°F/15s] · 45s"},
        {{480, 45, 5, Curve{}}, TemperatureUnit::Fahrenheit, "480°F · Custom · 45s"},
        {{500, 30, 7, std::nullopt}, TemperatureUnit::Fahrenheit, "500°F · Steady · 30s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shareDetailText(c.profile, c.unit), QString::fromUtf8(c.text)) << c.text;
}

TEST(ShareDetail, RigProfilesCarryTheirShareIndexAndACurveOnlyWhenCustom) {
    const Curve curve{{400, 0}, {450, 15}};
    // The arguments go temperature, mode code, hold, curve, while SharedProfile holds temperature,
    // hold, index, curve. A curve is kept only for Custom.
    EXPECT_EQ(sharedProfileOf(480, MODE_CUSTOM, 45, curve), (SharedProfile{480, 45, 5, curve}));
    EXPECT_EQ(sharedProfileOf(480, MODE_STEADY, 45, curve), (SharedProfile{480, 45, 0, std::nullopt}));
    EXPECT_EQ(sharedProfileOf(480, 99, 45, std::nullopt).modeIdx, 0) << "a mode code without a table entry";
}

TEST(ShareDetail, ImportsMapTheShareIndexAndCapTheCurve) {
    // Index 6 has no table entry and imports as Steady.
    EXPECT_EQ(shareImportOf({500, 30, 6, std::nullopt}).modeCode, MODE_STEADY);
    const Curve steep{{250, 0}, {650, 1}};
    const ShareImport custom = shareImportOf({500, 30, 5, steep});
    EXPECT_EQ(custom.modeCode, MODE_CUSTOM);
    ASSERT_TRUE(custom.curve);
    // A 400 °F rise in one second is steep enough that capCurveRates changes it, so the imported
    // curve differs from the shared one.
    EXPECT_EQ(*custom.curve, capCurveRates(steep));
    EXPECT_NE(*custom.curve, steep);
    EXPECT_EQ(shareImportOf({500, 30, 1, steep}).curve, std::nullopt);
}
