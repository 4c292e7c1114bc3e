/*
 * Checks that signalLabel names each RSSI band and gives an empty label when there is no reading.
 */
#include "ble/DeviceChooser.h"

#include <gtest/gtest.h>

using namespace vorpin;

TEST(DeviceChooser, NamesTheSignalStrengthInBands) {
    // Each band edge is tested on both sides: -60 against -61, and -75 against -76.
    const struct {
        std::optional<int> rssi;
        const char* label;
    } cases[] = {{std::nullopt, ""}, {-40, "Strong"}, {-60, "Strong"}, {-61, "Good"},
                 {-75, "Good"},      {-76, "Weak"},   {-100, "Weak"}};
    for (const auto& c : cases)
        EXPECT_EQ(signalLabel(c.rssi), QString::fromLatin1(c.label)) << c.rssi.value_or(0);
}
