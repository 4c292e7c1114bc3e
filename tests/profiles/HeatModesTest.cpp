/*
 * Checks the heat-mode lookup table and the profile colour table. The table test requires every
 * mode code, share index, key, display name and icon to map to each other in both directions. The
 * fallback test fixes what each lookup returns for values outside the table.
 */
#include "profiles/HeatModes.h"
#include "profiles/ProfileColors.h"
#include "profiles/TestPrinters.h"

#include <gtest/gtest.h>

using namespace vorpin::profiles;

TEST(HeatModes, TableLookupsAgreeBothWays) {
    struct Row {
        int shareIndex;
        int code;
        const char* key;
        const char* name;
        const char* icon;
    };
    const Row rows[] = {
        {0, 161, "steady", "Steady", "M1 5h12"},      {1, 177, "ascent", "Ascent", "M1 8 L13 2"},
        {2, 193, "descent", "Descent", "M1 2 L13 8"}, {3, 209, "valley", "Valley", "M1 3 Q7 10 13 3"},
        {4, 225, "hill", "Hill", "M1 7 Q7 0 13 7"},   {5, 241, "custom", "Custom", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Each row is checked in both directions, so a wrong entry fails whichever way it is
        // looked up.
        EXPECT_EQ(shareIndexOfMode(row.code), row.shareIndex);
        EXPECT_EQ(modeCodeOfShareIndex(row.shareIndex), row.code);
        EXPECT_EQ(modeKey(row.code), QLatin1String(row.key));
        EXPECT_EQ(modeName(row.code), QLatin1String(row.name));
        EXPECT_EQ(modeCodeOfKey(QString::fromLatin1(row.key)), row.code);
        ASSERT_NE(heatModeByCode(row.code), nullptr);
        EXPECT_EQ(heatModeByCode(row.code)->icon, QLatin1String(row.icon));
    }
}

TEST(HeatModes, FallbacksOutsideTheTable) {
    // Codes near the table's first code (160 and 162) are included so that only exact matches
    // count.
    for (int code : {0, 160, 162, 255, -1}) {
        EXPECT_EQ(shareIndexOfMode(code), 0) << code;
        EXPECT_EQ(modeName(code), QString::number(code)) << "a name is shown as the raw number";
        EXPECT_EQ(modeKey(code), QString());
    }
    for (int index : {6, 7, -1, 100})
        EXPECT_EQ(modeCodeOfShareIndex(index), MODE_STEADY) << index;
    // Keys match exactly: a capitalised name, an empty string or a trailing space finds nothing.
    for (const char* key : {"Steady", "", "heat", "custom "})
        EXPECT_EQ(modeCodeOfKey(QString::fromLatin1(key)), std::nullopt) << key;
}

TEST(HeatModes, EffectiveModePrefersTheActiveProfilesReportedMode) {
    // A reported mode, when present, wins over the second argument; only std::nullopt lets the
    // second argument through.
    EXPECT_EQ(effectiveMode(MODE_CUSTOM, MODE_STEADY), MODE_CUSTOM);
    EXPECT_EQ(effectiveMode(std::nullopt, MODE_HILL), MODE_HILL);
}

TEST(ProfileColors, EachProfileAndTheUnknownOne) {
    // Profiles 1 to 5 each have their own pair. Every other value, including 0 and -1, gets the
    // same fallback pair.
    const std::pair<int, ProfileColors> cases[] = {
        {1, {"#a855f7", "#ffffff"}}, {2, {"#3b82f6", "#ffffff"}},  {3, {"#06b6d4", "#ffffff"}},
        {4, {"#f97316", "#ffffff"}}, {5, {"#ffffff", "#1a1a2e"}},  {0, {"#ff6b35", "#ffffff"}},
        {6, {"#ff6b35", "#ffffff"}}, {-1, {"#ff6b35", "#ffffff"}},
    };
    for (const auto& [profile, colors] : cases) {
        EXPECT_EQ(profileColors(profile).fill, colors.fill) << profile;
        EXPECT_EQ(profileColors(profile).text, colors.text) << profile;
    }
}
