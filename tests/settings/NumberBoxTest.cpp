/*
 * Checks the NumberBox helpers: numberBoxCommit turns typed text into a value within 0..60 to
 * commit, or into nullopt, and numberBoxMaxDigits gives the number of digits in the highest value.
 */
#include "settings/NumberBox.h"

#include <gtest/gtest.h>

using namespace vorpin::settings;

TEST(NumberBox, CommitReadsClampsAndSkipsTheSameValue) {
    struct Case {
        const char* text;
        int current;
        std::optional<int> commit;
    };
    // 99 clamps to 60. Empty or non-numeric text commits nothing, and so does a value equal to
    // current, including 75 once it is clamped to the current 60. "007" reads as 7.
    const std::vector<Case> cases{
        {"45", 15, 45},
        {"99", 15, 60},
        {"0", 15, 0},
        {"", 15, std::nullopt},
        {"abc", 15, std::nullopt},
        {"15", 15, std::nullopt},
        {"75", 60, std::nullopt},
        {"007", 15, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberBoxCommit(QString::fromLatin1(c.text), c.current, 0, 60), c.commit) << c.text;
}

TEST(NumberBox, DigitsFollowTheHighestValue) {
    EXPECT_EQ(numberBoxMaxDigits(60), 2);
    EXPECT_EQ(numberBoxMaxDigits(100), 3);
    EXPECT_EQ(numberBoxMaxDigits(5), 1);
}
