/*
 * Checks that parseBleUuid accepts a UUID hyphenated in lower or upper case, in braces, or as 32
 * bare hex digits, and that bleUuidText writes each of them back in lower-case hyphenated form.
 * Rejected text must fail with an error that quotes the input exactly as given, then a reason.
 */
#include "ble/BleUuid.h"

#include <gtest/gtest.h>

using namespace vorpin;

TEST(BleUuid, ReadsEveryAcceptedFormAndWritesLowerCaseHyphenated) {
    const char* forms[] = {
        "0000fee7-0000-1000-8000-00805f9b34fb",
        "0000FEE7-0000-1000-8000-00805F9B34FB",
        "{0000fee7-0000-1000-8000-00805f9b34fb}",
        "0000fee700001000800000805f9b34fb",
    };
    for (const char* form : forms) {
        const auto uuid = parseBleUuid(QString::fromLatin1(form));
        // gtest only builds the message after << when the assertion fails, so error() is read only
        // for a rejected form.
        ASSERT_TRUE(uuid.isOk()) << form << ": " << uuid.error().toStdString();
        EXPECT_EQ(bleUuidText(uuid.value()), QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb")) << form;
    }
}

TEST(BleUuid, RefusesWithTheTextAsGivenAndAReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Positions count from one: the 'g' is the 36th and last character, and the 'Z' is the 32nd of
    // the bare form. A space where a hyphen belongs is reported as wrong group lengths, not as a
    // bad character.
    const Case cases[] = {
        {"fee7", "bad uuid fee7: invalid length: expected 36 characters (32 without hyphens), found 4"},
        {"", "bad uuid : invalid length: expected 36 characters (32 without hyphens), found 0"},
        {"0000fee7-0000-1000-8000-00805f9b34fg",
         "bad uuid 0000fee7-0000-1000-8000-00805f9b34fg: invalid character 'g' at position 36"},
        {"0000fee70-000-1000-8000-00805f9b34fb", "bad uuid 0000fee70-000-1000-8000-00805f9b34fb: invalid group "
                                                 "lengths: expected 8-4-4-4-12 hexadecimal digits"},
        {"0000fee7 0000-1000-8000-00805f9b34fb", "bad uuid 0000fee7 0000-1000-8000-00805f9b34fb: invalid group "
                                                 "lengths: expected 8-4-4-4-12 hexadecimal digits"},
        {"0000fee700001000800000805f9b34fZ",
         "bad uuid 0000fee700001000800000805f9b34fZ: invalid character 'Z' at position 32"},
    };
    for (const Case& c : cases) {
        const auto uuid = parseBleUuid(QString::fromLatin1(c.text));
        ASSERT_FALSE(uuid.isOk()) << c.text;
        EXPECT_EQ(uuid.error(), QString::fromLatin1(c.error));
    }
}
