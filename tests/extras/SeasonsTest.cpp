/*
 * seasonsFor decides from the local date when no season is forced. Halloween runs from 1 October
 * through 1 November and Christmas from 1 December through 26 December. A forced "halloween",
 * "christmas" or "none" replaces the date's answer.
 */
#include "extras/Seasons.h"

#include <gtest/gtest.h>

using namespace vorpin::extras;

TEST(Seasons, TheLocalDateDecidesUnlessASeasonIsForced) {
    const struct {
        int month;
        int day;
        bool halloween;
        bool christmas;
    } dates[] = {{10, 1, true, false},  {10, 31, true, false},  {11, 1, true, false},
                 {11, 2, false, false}, {9, 30, false, false},  {12, 1, false, true},
                 {12, 26, false, true}, {12, 27, false, false}, {7, 15, false, false}};
    for (const auto& d : dates) {
        const QDate date(2026, d.month, d.day);
        EXPECT_EQ(seasonsFor(date, {}), (Seasons{d.halloween, d.christmas})) << d.month << "/" << d.day;
    }
    const QDate december(2026, 12, 5);
    // 5 December falls in the Christmas range, yet a forced halloween yields only Halloween.
    // Forcing replaces the date's result rather than adding to it.
    EXPECT_EQ(seasonsFor(december, QStringLiteral("halloween")), (Seasons{true, false}));
    EXPECT_EQ(seasonsFor(december, QStringLiteral("none")), (Seasons{false, false}));
    EXPECT_EQ(seasonsFor(QDate(2026, 7, 15), QStringLiteral("christmas")), (Seasons{false, true}));
}
