// The light-mode table, its firmware gate and the page's copy.
#include "rig/LightModes.h"
#include "rig/FirmwareVersion.h"
#include "rig/RigState.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace vorpin::test {
namespace {

// Checks the table's shape: 34 entries with fixed names at indexes 0, 10, 16 and 33, no repeated
// code, no entry for codes 20 to 23, and an initial light mode that resolves to a named entry.
TEST(LightModes, TableOrderAndCodes) {
    ASSERT_EQ(rig::LIGHT_MODES.size(), 34u);
    EXPECT_EQ(rig::LIGHT_MODES.front().name, QStringLiteral("Stealth"));
    EXPECT_EQ(rig::LIGHT_MODES[10].name, QStringLiteral("Candy Cane"));
    EXPECT_EQ(rig::LIGHT_MODES[16].name, QStringLiteral("Candy Corn"));
    EXPECT_EQ(rig::LIGHT_MODES.back().name, QStringLiteral("Purple Urkle"));
    // Putting the codes into a set makes repeats visible: the set is as large as the table only
    // when every code is distinct.
    std::set<int> codes;
    for (const rig::LightMode& mode : rig::LIGHT_MODES)
        codes.insert(mode.value);
    EXPECT_EQ(codes.size(), rig::LIGHT_MODES.size());
    // Lookup by a code that has no entry must answer nullptr rather than a neighbouring entry; the
    // streamed value names which code failed.
    for (int missing : {20, 21, 22, 23})
        EXPECT_EQ(rig::lightModeByValue(missing), nullptr) << missing;
    // ASSERT rather than EXPECT, so the dereference on the next line never runs on a null result.
    ASSERT_NE(rig::lightModeByValue(rig::initialState.lightMode), nullptr);
    EXPECT_EQ(rig::lightModeByValue(rig::initialState.lightMode)->name, QStringLiteral("Grape Ape"));
}

// Mode 18 sits at index 10 and mode 29 at index 16 of the table; mode 2 is the control case that
// has no gate at all.
TEST(LightModes, FirmwareGate) {
    const rig::LightMode& candyCane = *rig::lightModeByValue(18);
    const rig::LightMode& candyCorn = *rig::lightModeByValue(29);
    const rig::LightMode& purple = *rig::lightModeByValue(2);
    struct Case {
        std::optional<int> date;
        bool caneAvailable, caneLocked, cornAvailable;
    };
    // With no firmware date neither gated mode is offered and nothing is locked; at 260928 mode 18
    // shows locked and mode 29 is still out; from 260929 mode 29 is offered; only at 261202 is
    // mode 18 offered and no longer locked.
    for (const Case& c :
         {Case{std::nullopt, false, false, false}, Case{260928, false, true, false}, Case{260929, false, true, true},
          Case{261201, false, true, true}, Case{261202, true, false, true}}) {
        const QString at = c.date ? QString::number(*c.date) : QStringLiteral("none");
        EXPECT_EQ(rig::isLightModeAvailable(candyCane, c.date), c.caneAvailable) << qPrintable(at);
        EXPECT_EQ(rig::isLightModeLocked(candyCane, c.date), c.caneLocked) << qPrintable(at);
        EXPECT_EQ(rig::isLightModeAvailable(candyCorn, c.date), c.cornAvailable) << qPrintable(at);
        // Mode 29 is never reported as locked, even below its date, where it is only unavailable.
        EXPECT_FALSE(rig::isLightModeLocked(candyCorn, c.date)) << qPrintable(at);
        EXPECT_TRUE(rig::isLightModeAvailable(purple, c.date)) << qPrintable(at);
    }
    // A copy of mode 2 with an upper bound shows that maxFirmware is exclusive (261201 passes,
    // 261202 fails) and that an unknown firmware date is not shut out by it.
    rig::LightMode retired = purple;
    retired.maxFirmware = 261202;
    EXPECT_TRUE(rig::isLightModeAvailable(retired, std::nullopt));
    EXPECT_TRUE(rig::isLightModeAvailable(retired, 261201));
    EXPECT_FALSE(rig::isLightModeAvailable(retired, 261202));
}

TEST(LightModes, PageTableCarriesColoursAndTheGateForTheFirmware) {
    // The date parsed from this firmware string lies between the two gates, so the JSON row at
    // index 10 is locked and unavailable while the row at index 16 is available.
    const QJsonArray table = rig::lightModesJson(rig::firmwareDate(QStringLiteral("2.1-261001-b")));
    const QJsonObject stealth = table.at(0).toObject();
    // Stealth carries no colour key at all; single-colour rows use "color" and multi-colour rows
    // use "colors", with five entries at index 10.
    EXPECT_FALSE(stealth.contains(QStringLiteral("color")) || stealth.contains(QStringLiteral("colors")));
    EXPECT_EQ(table.at(2).toObject().value(QStringLiteral("color")).toString(), QStringLiteral("#a855f7"));
    const QJsonObject candyCane = table.at(10).toObject();
    EXPECT_EQ(candyCane.value(QStringLiteral("colors")).toArray().size(), 5);
    EXPECT_EQ(candyCane.value(QStringLiteral("minFirmware")).toInt(), 261202);
    EXPECT_FALSE(candyCane.value(QStringLiteral("available")).toBool());
    EXPECT_TRUE(candyCane.value(QStringLiteral("locked")).toBool());
    EXPECT_TRUE(table.at(16).toObject().value(QStringLiteral("available")).toBool()) << "Candy Corn";
}

} // namespace
} // namespace vorpin::test
