/*
 * Tests the encoders that need no controller: the Fahrenheit-to-rig-Celsius twin, the firmware
 * date and the quick-adjust gate built on it, the cleaning of text the rig reports, and the byte
 * layout of command, curve and name frames. Each expected frame is written out by hand, and most
 * comparisons use hex text so a failure prints readable bytes.
 */
#include "rig/RigFrames.h"
#include "RigFixture.h"
#include "rig/FirmwareVersion.h"
#include "rig/RigEncoding.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using vorpin::test::bytes;

// The cases pin rounding toward negative infinity. 33 °F is (33−32)·5/9 = 0.56, which gives 0. 31
// °F is −0.56, which gives −1, where truncation would give 0. 0 °F is −17.8, which gives −18.
TEST(RigEncoding, CelsiusTwinIsFloored) {
    struct Case {
        int in;
        int out;
    };
    // The structured binding names the two Case fields f and c, for the Fahrenheit input and the
    // expected Celsius.
    for (auto [f, c] : {Case{250, 121}, {480, 248}, {650, 343}, {32, 0}, {33, 0}, {31, -1}, {0, -18}})
        EXPECT_EQ(fahrenheitToRigCelsius(f), c) << f << " °F";
}

// The cases pin the date as the six ASCII digits right after the first hyphen, read as a number.
// "-000123" gives 123, trailing text is ignored, and a later second date is ignored. Five digits,
// nothing after the hyphen, or a second hyphen first gives no date.
TEST(RigEncoding, FirmwareDateAndQuickAdjustGate) {
    struct Case {
        std::optional<QString> text;
        std::optional<int> date;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("1.0"), std::nullopt},
        {QStringLiteral("A-12345X"), std::nullopt},
        {QStringLiteral("V2-261202"), 261202},
        {QStringLiteral("V2-261202abc-7"), 261202},
        {QStringLiteral("V2-250101-261202"), 250101},
        {QStringLiteral("-000123"), 123},
        {QStringLiteral("V2--261202"), std::nullopt},
        {QStringLiteral("V2-"), std::nullopt},
        {QStringLiteral("V2-٢٦١٢٠٢"), std::nullopt}, // only ASCII digits count
    };
    // `value_or` only supplies a printable label for the failure message when the input is absent.
    for (const Case& c : cases)
        EXPECT_EQ(firmwareDate(c.text), c.date) << c.text.value_or(QStringLiteral("<none>")).toStdString();
    // The gate is inclusive at 261202: 261201 fails, 261202 and anything later passes, and a
    // missing date fails.
    EXPECT_FALSE(hasQuickAdjust(std::nullopt));
    EXPECT_FALSE(hasQuickAdjust(261201));
    EXPECT_TRUE(hasQuickAdjust(261202));
    EXPECT_TRUE(hasQuickAdjust(270101));
}

TEST(RigEncoding, RigTextDropsOtherCategoriesAndTrims) {
    EXPECT_EQ(cleanRigText(QByteArray(" 12-3456\r\n")), QStringLiteral("12-3456"));
    // Control characters, DEL and the tab are all removed or trimmed, so nothing is left and the
    // result is an empty string rather than spaces.
    EXPECT_EQ(cleanRigText(QByteArray("\x01\x02\x7f\t")), QString());
    EXPECT_EQ(cleanRigText(QByteArray("AB\xe2\x80\x8b"
                                      "C")),
              QStringLiteral("ABC")); // U+200B is a format character
    EXPECT_EQ(cleanRigText(QByteArray("A\xee\x80\x80"
                                      "B")),
              QStringLiteral("AB")); // private use
    EXPECT_EQ(cleanRigText(QByteArray("A\xff"
                                      "B")),
              QStringLiteral("A\uFFFD"
                             "B")); // invalid UTF-8 is replaced
    // The emoji is not in a dropped category and survives as its surrogate pair, so cleaning must
    // not split pairs.
    EXPECT_EQ(cleanRigText(QByteArray("SN\xf0\x9f\x98\x80")), QStringLiteral("SN\U0001F600")); // astral kept whole
}

// Every frame starts with its command code and its total length, and ends with the code again.
// Temperatures are clamped to 250–650 °F and sent big-endian in °F, then in floored °C. For 700:
// 2·256+138 = 650 and 1·256+87 = 343. The time frame sends the year as 7·256+233 = 2025, and the
// 59 seconds are not carried.
TEST(RigFrames, CommandFramesByteForByte) {
    struct Case {
        const char* what;
        QByteArray built;
        QByteArray expected;
    };
    const Case cases[] = {
        {"time", timeFrame(QDateTime(QDate(2025, 6, 15), QTime(21, 7, 59))),
         bytes({177, 9, 7, 233, 6, 15, 21, 7, 177})},
        {"700 °F limited to 650", temperatureFrame(2, 700), bytes({179, 8, 2, 2, 138, 1, 87, 179})},
        {"100 °F limited to 250", temperatureFrame(1, 100), bytes({179, 8, 1, 0, 250, 0, 121, 179})},
        {"480 °F", temperatureFrame(5, 480), bytes({179, 8, 5, 1, 224, 0, 248, 179})},
        {"heat mode", heatModeFrame(3, 241), bytes({181, 5, 3, 241, 181})},
        {"hold time", holdTimeFrame(4, 90), bytes({183, 6, 4, 0, 90, 183})},
        {"hold time 300 s", holdTimeFrame(1, 300), bytes({183, 6, 1, 1, 44, 183})},
        {"clean on", cleanFrame(true), bytes({198, 4, 170, 198})},
        {"clean off", cleanFrame(false), bytes({198, 4, 0, 198})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.toHex(' '), c.expected.toHex(' ')) << c.what;
}

// Each frame holds three 5-byte points: °F big-endian, °C big-endian, then one seconds byte. That
// gives 3 header bytes + 15 + 1 trailer = 19. The 200 °F point is dropped before the cut to six.
// Otherwise the six kept would include 200, and 440 would be the last point instead of 450.
TEST(RigFrames, CurveFramesDropLowPointsBeforeCuttingToSix) {
    const Curve eight{{400, 0}, {200, 5}, {410, 10}, {420, 20}, {430, 30}, {440, 40}, {450, 50}, {460, 60}};
    const auto [head, tail] = curveFrames(2, eight);
    EXPECT_EQ(head.toHex(' '),
              bytes({186, 19, 2, 1, 144, 0, 204, 0, 1, 154, 0, 210, 10, 1, 164, 0, 215, 20, 186}).toHex(' '));
    EXPECT_EQ(tail.toHex(' '),
              bytes({187, 19, 2, 1, 174, 0, 221, 30, 1, 184, 0, 226, 40, 1, 194, 0, 232, 50, 187}).toHex(' '));

    // 700 °F is clamped to 650 and 120 s to 90. The 250 °F point stays, which shows that a point
    // at the lower limit is not dropped.
    const auto [twoHead, twoTail] = curveFrames(1, Curve{{700, 120}, {250, 0}});
    EXPECT_EQ(twoHead.toHex(' '),
              bytes({186, 19, 1, 2, 138, 1, 87, 90, 0, 250, 0, 121, 0, 0, 0, 0, 0, 0, 186}).toHex(' '))
        << "each point limited to 650 °F and 90 s, empty slots are zero";
    EXPECT_EQ(twoTail, bytes({187, 19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 187}));
}

// The name is split into 17 bytes in the head (length 2+17+1 = 20) and 12 in the tail (2+12+1 =
// 15). Unused slots are zero.
TEST(RigFrames, NameFramesAreCutAndZeroFilled) {
    const auto [head, tail] = nameFrames(QStringLiteral("Dabby Rig!"));
    QByteArray expectedHead = bytes({209, 20}) + QByteArray("Dabby Rig!") + QByteArray(7, '\0') + bytes({209});
    EXPECT_EQ(head, expectedHead);
    EXPECT_EQ(tail, bytes({210, 15}) + QByteArray(12, '\0') + bytes({210}));

    const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    const auto [longHead, longTail] = nameFrames(forty);
    EXPECT_EQ(longHead.mid(2, 17), QByteArray("ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(longTail.mid(2, 12), QByteArray("RSTUVWXYZ012")) << "only the first 29 characters are sent";
    // é is U+00E9, which gives E9, and € is U+20AC, which gives AC. Only the low byte of each
    // character is sent.
    EXPECT_EQ(nameFrames(QStringLiteral("é€")).first.mid(2, 2), bytes({0xE9, 0xAC})) << "low 8 bits of each character";
}

// The cases fix the limit at 29 code points, not UTF-16 units, cut only between whole characters.
// With 28 letters plus e and U+0301, the e would be the 29th code point and its mark the 30th, so
// both are dropped.
TEST(RigFrames, NamesAreCutBetweenWholeCharacters) {
    const QString a27 = QString(27, u'a');
    const QString grin = QStringLiteral("\U0001F600"); // one character, two UTF-16 units
    const QString eAcute = QStringLiteral("e\u0301");  // one character, two code points
    const struct {
        const char* what;
        QString name;
        QString kept;
    } cases[] = {
        {"short names stay whole", QStringLiteral("Rig \u00e9"), QStringLiteral("Rig \u00e9")},
        {"29 code points in 31 UTF-16 units", a27 + grin + grin, a27 + grin + grin},
        {"a pair that would be the 30th unit is not split", a27 + u'a' + grin + grin, a27 + u'a' + grin},
        {"a character past the limit is dropped whole", a27 + u'a' + u'a' + grin, a27 + u'a' + u'a'},
        {"a letter keeps its combining mark or goes with it", a27 + u'a' + eAcute, a27 + u'a'},
        {"a mark that still fits stays with its letter", a27 + eAcute + u'z', a27 + eAcute},
        {"empty", QString(), QString()},
    };
    // Each case also checks that the frames carry exactly the kept text, one byte per code point,
    // with zero after its end.
    for (const auto& c : cases) {
        EXPECT_EQ(deviceNameForRig(c.name), c.kept) << c.what;
        const auto [head, tail] = nameFrames(c.name);
        const QList<uint> codePoints = c.kept.toUcs4();
        // The head's 17 and the tail's 12 name bytes joined give the 29 name slots in order.
        QByteArray sent = head.mid(2, 17) + tail.mid(2, 12);
        for (qsizetype i = 0; i < 29; ++i) {
            // The emoji U+1F600 masked with 0xFF gives 0x00, so it is sent as a zero byte.
            const int expected = i < codePoints.size() ? int(codePoints[i] & 0xFF) : 0;
            EXPECT_EQ(quint8(sent[i]), expected) << c.what << " at " << i;
        }
    }
}
