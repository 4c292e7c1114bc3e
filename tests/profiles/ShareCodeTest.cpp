/*
 * Tests encoding and decoding of profile share codes. A code is unpadded URL-safe base64 over a
 * 12-byte header for five slots. Custom slots are followed by curve blocks. The tests check exact
 * bytes for reference codes, clamping on encode, and the curve block layouts accepted on decode,
 * including a six-point layout with no count byte. They also cover how tolerant the text reading
 * is, exhaustive and random round trips, and a fuzz run that bounds every decoded field.
 */
#include "profiles/ShareCode.h"
#include "profiles/TestPrinters.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vorpin::profiles;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Reports a failed decode and returns an empty list, so the caller's comparison fails as well.
QList<DecodedProfile> decoded(const QString& code) {
    const auto result = decodeShareCode(code);
    EXPECT_TRUE(result.isOk()) << code.toStdString() << ": " << result.error().toStdString();
    return result.isOk() ? result.value() : QList<DecodedProfile>{};
}

const Curve SHARED_CURVE{{400, 0}, {450, 15}};

// Slot 2, Custom, 480 °F, 45 s: the header of the second example code, to hang blocks on.
const QByteArray CUSTOM_SLOT2_HEADER = hex("00000B45B400000000000000");

} // namespace

TEST(ShareCode, EncodesTheReferenceExamples) {
    ShareCodeSlots steady;
    steady[0] = SharedProfile{500, 30, 0, {}};
    EXPECT_EQ(shareCodeBytes(encodeShareCode(steady)), hex("641E00000000000000000000"));
    EXPECT_EQ(encodeShareCode(steady), QStringLiteral("ZB4AAAAAAAAAAAAA"));

    ShareCodeSlots custom;
    custom[1] = SharedProfile{480, 45, 5, SHARED_CURVE};
    EXPECT_EQ(shareCodeBytes(encodeShareCode(custom)), CUSTOM_SLOT2_HEADER + hex("024B00640F"));
    EXPECT_EQ(encodeShareCode(custom), QStringLiteral("AAALRbQAAAAAAAAAAksAZA8"));
}

TEST(ShareCode, DecodesTheReferenceExamples) {
    EXPECT_EQ(decoded(QStringLiteral("ZB4AAAAAAAAAAAAA")), (QList<DecodedProfile>{{1, {500, 30, 0, {}}}}));
    EXPECT_EQ(decoded(QStringLiteral("AAALRbQAAAAAAAAAAksAZA8")),
              (QList<DecodedProfile>{{2, {480, 45, 5, SHARED_CURVE}}}));
    EXPECT_EQ(decoded(QStringLiteral("AAAAAAAAAAAAAAAA")), QList<DecodedProfile>{}) << "a valid code with no profiles";
}

TEST(ShareCode, EncodingClampsWhatTheCodeCannotCarry) {
    struct Case {
        const char* name;
        SharedProfile in;
        SharedProfile out;
    };
    const Curve eight{{200, 0}, {260, 1}, {270, 2}, {280, 3}, {700, 95}, {300, -4}, {310, 6}, {320, 7}};
    // Encoding clamps the temperature to 300–650, the hold to 0–90 and the index to 0–5. It drops
    // curve points below 250 °F and keeps the first six that remain. Each point's values are
    // clamped too: 700/95 becomes 650/90 and a time of −4 becomes 0.
    const Case cases[] = {
        {"too hot, too long", {700, 120, 0, {}}, {650, 90, 0, {}}},
        {"too cold, negative hold", {200, -5, 1, {}}, {300, 0, 1, {}}},
        {"share index beyond Custom", {400, 30, 9, {}}, {400, 30, 5, {}}},
        {"negative share index", {400, 30, -2, {}}, {400, 30, 0, {}}},
        {"points below 250 dropped, six kept, values clamped",
         {400, 30, 5, eight},
         {400, 30, 5, Curve{{260, 1}, {270, 2}, {280, 3}, {650, 90}, {300, 0}, {310, 6}}}},
        {"a curve travels only with Custom", {400, 30, 3, SHARED_CURVE}, {400, 30, 3, {}}},
        {"an empty curve comes back absent", {400, 30, 5, Curve{}}, {400, 30, 5, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareCodeSlots positions;
        positions[3] = c.in;
        EXPECT_EQ(decoded(encodeShareCode(positions)), (QList<DecodedProfile>{{4, c.out}}));
    }
}

TEST(ShareCode, AnEmptyCustomCurveCarriesACountOfZero) {
    ShareCodeSlots positions;
    positions[1] = SharedProfile{480, 45, 5, Curve{}};
    // The count byte is written even when it is zero, although decoding reads such a curve back as
    // absent.
    EXPECT_EQ(shareCodeBytes(encodeShareCode(positions)), CUSTOM_SLOT2_HEADER + hex("00"));
}

TEST(ShareCode, TheAllZeroProfileCannotBeCarried) {
    ShareCodeSlots positions;
    // 300 °F with 0 s and index 0 encodes to all zero bits, the same as an empty slot, so decoding
    // skips slot 1. At 301 °F the profile survives.
    positions[0] = SharedProfile{300, 0, 0, {}};
    positions[2] = SharedProfile{301, 0, 0, {}};
    EXPECT_EQ(shareCodeBytes(encodeShareCode(positions)).left(5), hex("0000000000"));
    EXPECT_EQ(decoded(encodeShareCode(positions)), (QList<DecodedProfile>{{3, {301, 0, 0, {}}}}));
}

TEST(ShareCode, CurveSectionLayouts) {
    // Three copies of a four-byte, two-point block give twelve bytes, which is six points at two
    // bytes each.
    const QByteArray sixPoints = hex("4B00640F4B00640F4B00640F");
    const Curve six{{400, 0}, {450, 15}, {400, 0}, {450, 15}, {400, 0}, {450, 15}};
    struct Case {
        const char* name;
        QByteArray blocks;
        std::optional<Curve> curve;
    };
    // A malformed curve section never fails the decode. The profile still comes back, just without
    // a curve. A count above six, a short block and one trailing extra byte all end this way.
    const Case cases[] = {
        {"counted block", hex("024B00640F"), SHARED_CURVE},
        {"count of zero", hex("00"), std::nullopt},
        {"count above six", hex("07") + sixPoints + hex("4B00"), std::nullopt},
        {"ends early", hex("024B0064"), std::nullopt},
        {"count byte missing", QByteArray(), std::nullopt},
        {"extra byte after the block", hex("024B00640F00"), std::nullopt},
        {"earlier layout: six points, no count", sixPoints, six},
        {"earlier layout one byte short", sixPoints.left(11), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(shareCodeText(CUSTOM_SLOT2_HEADER + c.blocks)),
                  (QList<DecodedProfile>{{2, {480, 45, 5, c.curve}}}));
    }
}

TEST(ShareCode, EarlierLayoutWithTwoCustomSlots) {
    ShareCodeSlots positions;
    positions[0] = SharedProfile{500, 30, 5, {}};
    positions[4] = SharedProfile{600, 60, 5, {}};
    const QByteArray header = shareCodeBytes(encodeShareCode(positions)).left(12);
    // Without count bytes, each custom slot takes one 12-byte block in slot order. Slot 1 gets the
    // first block and slot 5 the second.
    const QByteArray blocks = hex("000000010002000300040005") + hex("C800C801C802C803C804C805");
    const auto profiles = decoded(shareCodeText(header + blocks));
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0].profile.customCurve, (Curve{{250, 0}, {250, 1}, {250, 2}, {250, 3}, {250, 4}, {250, 5}}));
    EXPECT_EQ(profiles[1].profile.customCurve, (Curve{{650, 0}, {650, 1}, {650, 2}, {650, 3}, {650, 4}, {650, 5}}));
}

TEST(ShareCode, HeaderValuesPassThroughUnclamped) {
    // Slot 1 all ones (temperature field 511, hold 127, mode 7); slot 3 only its mode field 5
    // (bits 54 and 56), with a block holding the largest point.
    const QByteArray bytes = hex("FFFFE0000000028000000000") + hex("01FFFF");
    EXPECT_EQ(decoded(shareCodeText(bytes)),
              (QList<DecodedProfile>{{1, {811, 127, 7, {}}}, {3, {300, 0, 5, Curve{{761, 127}}}}}));
}

TEST(ShareCode, TextReadingIsTolerant) {
    const QString reference = QStringLiteral("ZB4AAAAAAAAAAAAA");
    // Characters outside the base64url alphabet are skipped, so each variant decodes like the
    // reference.
    for (const char* variant : {"ZB4AAAA*AAAAAAAA", "ZB4AAAA AAAAAAAA", "ZB4AAAA=AAAAAAAA", "ZB4AAAAéAAAAAAAA"})
        EXPECT_EQ(decoded(QString::fromUtf8(variant)), decoded(reference)) << variant;
    // Leftover characters at the end still yield bytes: two characters give one byte and three
    // give two.
    EXPECT_EQ(shareCodeBytes(QStringLiteral("A")), hex("00")) << "a lone final character still gives a byte";
    EXPECT_EQ(shareCodeBytes(QStringLiteral("_w")), hex("FF"));
    EXPECT_EQ(shareCodeBytes(QStringLiteral("__8")), hex("FFFF"));
    EXPECT_EQ(shareCodeBytes(QStringLiteral("____")), hex("FFFFFF"));
}

TEST(ShareCode, FewerThanTwelveBytesIsAnInvalidCode) {
    // At 6 bits per character, 15 characters give 11 bytes, one short of a header. Shorter texts
    // fail as well.
    for (const char* text : {"", "A", "ZB4AAAAAAAAAAAA", "ZB4AAAAAAAAAAA", "ZB4AAAAAAAAAA"}) {
        const auto result = decodeShareCode(QString::fromLatin1(text));
        ASSERT_FALSE(result.isOk()) << text;
        EXPECT_EQ(result.error(), QStringLiteral("Invalid code"));
    }
}

TEST(ShareCode, TextFormIsUnpaddedUrlSafeBase64) {
    QRandomGenerator random(7);
    // Sizes 0 to 39 cover every remainder mod 3. The fixed seed makes each run the same.
    for (int size = 0; size < 40; ++size) {
        QByteArray bytes(size, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        const QString text = shareCodeText(bytes);
        EXPECT_EQ(text.toLatin1(), bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        EXPECT_EQ(shareCodeBytes(text), bytes);
    }
}

// Every profile a code can carry, in every slot, comes back unchanged.
TEST(ShareCode, EveryCarriableProfileSurvivesARoundTrip) {
    QRandomGenerator random(11);
    const auto randomCurve = [&random] {
        Curve curve;
        const int size = 1 + int(random.bounded(6));
        for (int i = 0; i < size; ++i)
            curve.append({250 + int(random.bounded(401)), int(random.bounded(91))});
        return curve;
    };
    // index advances on every pass, the skipped one too, and index % 5 cycles the slot. The loops
    // cover 351 temperatures × 91 holds × 6 modes.
    int index = 0;
    for (int temperature = 300; temperature <= 650; ++temperature) {
        for (int hold = 0; hold <= 90; ++hold) {
            for (int mode = 0; mode <= 5; ++mode, ++index) {
                // This is the all-zero profile, which cannot be carried.
                if (temperature == 300 && hold == 0 && mode == 0)
                    continue;
                const int slot = index % 5;
                const SharedProfile profile{temperature, hold, mode,
                                            mode == 5 ? std::optional(randomCurve()) : std::nullopt};
                ShareCodeSlots positions;
                positions[slot] = profile;
                const auto back = decodeShareCode(encodeShareCode(positions));
                ASSERT_TRUE(back.isOk());
                ASSERT_EQ(back.value(), (QList<DecodedProfile>{{slot + 1, profile}}))
                    << temperature << " " << hold << " " << mode;
            }
        }
    }
}

TEST(ShareCode, FiveProfilesTogetherSurviveARoundTrip) {
    QRandomGenerator random(13);
    for (int round = 0; round < 2000; ++round) {
        ShareCodeSlots positions;
        QList<DecodedProfile> expected;
        for (int slot = 0; slot < 5; ++slot) {
            // About one slot in four is left empty.
            if (random.bounded(4) == 0)
                continue;
            const int mode = int(random.bounded(6));
            std::optional<Curve> curve;
            if (mode == 5) {
                curve = Curve{};
                for (int i = 0, n = 1 + int(random.bounded(6)); i < n; ++i)
                    curve->append({250 + int(random.bounded(401)), int(random.bounded(91))});
            }
            // Temperatures start at 301, so a random profile is never the all-zero one.
            const SharedProfile profile{301 + int(random.bounded(350)), int(random.bounded(91)), mode, curve};
            positions[slot] = profile;
            expected.append({slot + 1, profile});
        }
        const auto back = decodeShareCode(encodeShareCode(positions));
        ASSERT_TRUE(back.isOk());
        ASSERT_EQ(back.value(), expected);
    }
}

// Any text either decodes to sane fields or fails with "Invalid code"; never a crash or a read
// past the end (this runs under the address sanitizer).
TEST(ShareCode, AnyTextIsAnsweredSafely) {
    QRandomGenerator random(17);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    const QString junk = QStringLiteral("=+/ \n\t.é€\u0000");
    ShareCodeSlots customs;
    customs[0] = SharedProfile{500, 30, 5, SHARED_CURVE};
    customs[3] = SharedProfile{600, 10, 5, Curve{{250, 0}, {650, 90}, {300, 5}}};
    const QString valid = encodeShareCode(customs);
    // Even rounds build random text with about one junk character in ten. Odd rounds alter a valid
    // two-custom code so that curve blocks get cut or corrupted.
    for (int round = 0; round < 20000; ++round) {
        QString text;
        if (round % 2 == 0) {
            const int size = int(random.bounded(120));
            for (int i = 0; i < size; ++i)
                text.append(random.bounded(10) == 0 ? junk[random.bounded(junk.size())] : alphabet[random.bounded(64)]);
        } else {
            // A valid code, cut short, lengthened or with characters changed.
            text = valid.left(int(random.bounded(valid.size() + 1)));
            for (int i = 0, n = int(random.bounded(4)); i < n; ++i)
                text.append(alphabet[random.bounded(64)]);
            for (int i = 0, n = int(random.bounded(3)); i < n && !text.isEmpty(); ++i)
                text[random.bounded(text.size())] = alphabet[random.bounded(64)];
        }
        const auto result = decodeShareCode(text);
        if (!result.isOk()) {
            ASSERT_EQ(result.error(), QStringLiteral("Invalid code"));
            // A failure is allowed only when the text gives fewer than 12 bytes.
            ASSERT_LT(shareCodeBytes(text).size(), 12);
            continue;
        }
        // Slots must come back strictly increasing and within 1–5. The bounds checked are the
        // widest the fields can hold, since decoding does not clamp.
        int lastSlot = 0;
        for (const DecodedProfile& p : result.value()) {
            ASSERT_GT(p.slot, lastSlot);
            ASSERT_LE(p.slot, 5);
            lastSlot = p.slot;
            ASSERT_TRUE(p.profile.temperature >= 300 && p.profile.temperature <= 811);
            ASSERT_TRUE(p.profile.holdTime >= 0 && p.profile.holdTime <= 127);
            ASSERT_TRUE(p.profile.modeIdx >= 0 && p.profile.modeIdx <= 7);
            if (!p.profile.customCurve)
                continue;
            ASSERT_EQ(p.profile.modeIdx, 5);
            ASSERT_TRUE(p.profile.customCurve->size() >= 1 && p.profile.customCurve->size() <= 6);
            for (const CurvePoint& point : *p.profile.customCurve)
                ASSERT_TRUE(point.tempF >= 250 && point.tempF <= 761 && point.timeSecs >= 0 && point.timeSecs <= 127);
        }
    }
    // One megabyte of text followed by a character outside the alphabet must still decode.
    EXPECT_TRUE(decodeShareCode(QString(1 << 20, u'A') + QStringLiteral("\u00ff")).isOk()) << "a huge text";
}
