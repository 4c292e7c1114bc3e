// Recovery codes: generating from random bytes, normalizing typed input, the login address.
#include "social/RecoveryCode.h"

#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace vorpin::social;

namespace {

// Hands out the given bytes in order, then zeros.
RandomByte bytes(std::vector<int> values) {
    auto next = std::make_shared<std::size_t>(0);
    return [values = std::move(values), next]() -> std::uint8_t {
        return *next < values.size() ? std::uint8_t(values[(*next)++]) : 0;
    };
}

} // namespace

TEST(RecoveryCode, NormalizesWhatWasTypedSoFar) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "ABC"},
        {"abcde", "ABCDE"},
        {"ABCDEFG", "ABCDE-FG"},
        {"abcde-fg", "ABCDE-FG"},
        {"  ab cd\tef  ", "ABCDE-F"},
        {"0O1IlL", ""},
        {"a0b1c-dIeLfOg", "ABCDE-FG"},
        {"A!B@C#D$E%F^G&H*", "ABCDE-FGH"},
        {"äbçdé€", "BD"},
        {"23456-789AB-CDEFG-HJKMN-PQRST", "23456-789AB-CDEFG-HJKMN"},
        {"23456789abcdefghjkmnpqrstuvwxyz", "23456-789AB-CDEFG-HJKMN"},
        // twenty small letters with one i: the i goes, nineteen symbols are left
        {"abcdefghijkmnpqrstuv", "ABCDE-FGHJK-MNPQR-STUV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(normalizeRecoveryCode(QString::fromUtf8(c.input)), QString::fromLatin1(c.expected));
    }
    EXPECT_FALSE(isValidRecoveryCode(QStringLiteral("abcdefghijkmnpqrstuv")));
    EXPECT_TRUE(isValidRecoveryCode(QStringLiteral("abcdefghjkmnpqrstuvw")));
    EXPECT_TRUE(isValidRecoveryCode(QStringLiteral("ABCDE-FGHJK-MNPQR-STUVW-XYZ"))); // extra symbols are cut
    EXPECT_FALSE(isValidRecoveryCode(QStringLiteral("ABCDE-FGHJK-MNPQR-STUV-")));
}

TEST(RecoveryCode, TypedFormsSignInWithTheSameAddressAndPassword) {
    const QString canonical = QStringLiteral("ABCDE-23456-FGHJK-789MN");
    const QString domain = QStringLiteral("users.vorpin.example");
    // Worked out independently of this code: sha256("vezovu-member-logon-k3:ABCDE23456FGHJK789MN").
    const QString address = QStringLiteral("u6c3825c68e586f71344fdd03fd876c6@users.vorpin.example");
    for (const char* typed : {"ABCDE-23456-FGHJK-789MN", "abcde 23456 fghjk 789mn", " abcde23456fghjk789mn ",
                              "aBcDe-2345-6fGhJk-789-mN", "abcde-23456-fghjk-789mn-"}) {
        SCOPED_TRACE(typed);
        const QString code = normalizeRecoveryCode(QString::fromLatin1(typed));
        EXPECT_EQ(code, canonical);
        EXPECT_EQ(loginAddress(code, domain), address);
        EXPECT_EQ(compactRecoveryCode(code), QStringLiteral("ABCDE23456FGHJK789MN"));
    }
}

TEST(RecoveryCode, Sha256HexOfUtf8Text) {
    EXPECT_EQ(sha256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(sha256Hex(QStringLiteral("é")),
              QStringLiteral("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"));
}

TEST(RecoveryCode, BytesOf248AndAboveAreDrawnAgain) {
    // 248..255 would make the first eight symbols likelier; they are thrown away.
    EXPECT_EQ(generateRecoveryCode(bytes({255, 248, 0, 31, 62, 247, 30, 1, 249, 32})),
              QStringLiteral("222ZZ-33222-22222-22222"));
    // Bytes 0..255 over and over: each pass yields 248 symbols, every one of the 31 eight times.
    auto counter = std::make_shared<int>(0);
    const RandomByte cycle = [counter] { return std::uint8_t((*counter)++ % 256); };
    QHash<QChar, int> counts;
    for (int i = 0; i < 62; ++i) // 1240 symbols: five passes
        for (QChar c : compactRecoveryCode(generateRecoveryCode(cycle)))
            counts[c]++;
    ASSERT_EQ(counts.size(), 31);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(it.value(), 40) << QString(it.key()).toStdString();
    EXPECT_EQ(*counter, 5 * 256 - 8); // the last pass's eight high bytes were never drawn
}

TEST(RecoveryCode, SystemSourceGivesCanonicalCodesWithoutLookAlikes) {
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString code = generateRecoveryCode();
        ASSERT_EQ(code.size(), 23);
        ASSERT_EQ(normalizeRecoveryCode(code), code);
        for (QChar c : QStringLiteral("01ILO"))
            ASSERT_FALSE(code.contains(c)) << code.toStdString();
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 2000);
}
