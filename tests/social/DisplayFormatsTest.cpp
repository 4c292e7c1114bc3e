// The display conventions of the social screens: model labels, relative times, durations.
#include "social/DisplayFormats.h"

#include <gtest/gtest.h>

namespace vorpin::social {
namespace {

// Only the two exact model ids get a label; any other text is returned unchanged.
TEST(ModelLabel, NamesBothModelsAndLeavesOtherTextAlone) {
    EXPECT_EQ(modelLabel(QStringLiteral("switch2")), QStringLiteral("Switch 2"));
    EXPECT_EQ(modelLabel(QStringLiteral("switchgo")), QStringLiteral("Switch Go"));
    EXPECT_EQ(modelLabel(QStringLiteral("toaster")), QStringLiteral("toaster"));
}

// A fixed "now" of noon UTC keeps every case independent of the real clock.
TEST(RelativeTime, CountsWholeUnitsRoundedDown) {
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* timestamp;
        // nullopt means the timestamp is refused rather than shown.
        std::optional<QString> shown;
    };
    // Boundaries round down: 59.999 s is still "just now" and exactly 60 s is "1m". 29 days
    // 23:59:59 is "29d", and exactly 30 days becomes "a while ago". 13:00+02:00 is 11:00 UTC, one
    // hour back. A time in the future shows "just now". Month 13, hour 25 and a +24:00 offset are
    // refused.
    const Case cases[] = {
        {"2026-12-17T11:59:00.001Z", QStringLiteral("just now")}, // 59.999 s
        {"2026-12-17T11:59:00Z", QStringLiteral("1m ago")},
        {"2026-12-17T11:00:00.5+00:00", QStringLiteral("59m ago")}, // 59.99 min
        {"2026-12-17T11:00:00+00:00", QStringLiteral("1h ago")},
        {"2026-12-16 12:00:01.123456+00", QStringLiteral("23h ago")}, // PostgreSQL's own text form
        {"2026-12-16T12:00:00", QStringLiteral("1d ago")},            // no zone: UTC
        {"2026-12-17T13:00:00+02:00", QStringLiteral("1h ago")},      // zones are honoured
        {"2026-11-17T12:00:01Z", QStringLiteral("29d ago")},
        {"2026-11-17T12:00:00Z", QStringLiteral("a while ago")},
        {"2027-01-01T00:00:00Z", QStringLiteral("just now")}, // the future
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-17T25:00:00Z", std::nullopt},
        {"2026-12-17T10:00:00+24:00", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeTime(QString::fromUtf8(c.timestamp), now), c.shown) << c.timestamp;
}

// Negative input shows "0m" like zero. From 1 to 59 s seconds are shown, minutes drop leftover
// seconds (61 → "1m"), and from an hour on hours and minutes are shown without rolling into days:
// 90061 s is 25 h 1 m 1 s → "25h 1m".
TEST(FormatDuration, HoursMinutesOrSeconds) {
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0m"}, {0, "0m"},     {1, "1s"},       {59, "59s"},     {60, "1m"},
        {61, "1m"}, {3599, "59m"}, {3600, "1h 0m"}, {3660, "1h 1m"}, {90061, "25h 1m"},
    };
    // Each failure message names the number of seconds that failed.
    for (const auto& [seconds, shown] : cases)
        EXPECT_EQ(formatDuration(seconds), QString::fromUtf8(shown)) << seconds;
}

} // namespace
} // namespace vorpin::social
