// Display-name rules and the Account tab's message about the name.
#include "social/DisplayName.h"
#include "social/SocialIdentity.h"

#include <gtest/gtest.h>

using namespace vorpin::social;

// The name is trimmed first, then checked in a fixed order: length 3 to 20, allowed characters, no
// double spaces. Only the first broken rule is returned.
TEST(DisplayName, FirstBrokenRuleOfTheTrimmedName) {
    struct Case {
        const char* name;
        const char* broken; // nullptr: accepted
    };
    // "  Ab  " trims to 2 characters and fails on length. "a!" reports length even though "!" is
    // also refused. "Zoë" fails on characters, a tab does not count as a space, and "  Big Dab  "
    // passes because trimming leaves single spaces.
    const Case cases[] = {
        {"Abc", nullptr},
        {"   Abc   ", nullptr},
        {"abcdefghij0123456789", nullptr},
        {"  abcdefghij0123456789  ", nullptr},
        {"dab.master_42-x y", nullptr},
        {"Ab", "3 to 20 characters."},
        {"  Ab  ", "3 to 20 characters."},
        {"abcdefghij01234567890", "3 to 20 characters."},
        {"", "3 to 20 characters."},
        {"a!", "3 to 20 characters."}, // length is checked first
        {"Dab!", "Letters, numbers, spaces and . _ - only."},
        {"Zoë Dab", "Letters, numbers, spaces and . _ - only."},
        {"tab\there", "Letters, numbers, spaces and . _ - only."},
        {"<b>bold</b>", "Letters, numbers, spaces and . _ - only."},
        {"Big  Dab", "No double spaces."},
        {"  Big Dab  ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE above names the failing case; nullopt means every rule holds.
        const auto broken = validateDisplayName(QString::fromUtf8(c.name));
        EXPECT_EQ(broken, c.broken ? std::optional(QString::fromUtf8(c.broken)) : std::nullopt);
    }
}

// An identity with an approved name gets the approved text even while a request is pending.
// Otherwise a pending request quotes the requested and current names, and a rejected one adds the
// reason after a colon only when it is non-empty, so a null and an empty reason read alike. An
// approved request or no request gives the general note.
TEST(DisplayName, MessageFollowsTheNameAndTheRequest) {
    SocialIdentity anonymous;
    anonymous.displayName = QStringLiteral("Anonymous #12");
    SocialIdentity approved = anonymous;
    approved.displayName = QStringLiteral("Dabster");
    approved.hasApprovedName = true;
    // Every request asks for "Dabster"; only status and reason vary, and the last two fields stay
    // default.
    const auto request = [](const char* status, std::optional<QString> reason = std::nullopt) {
        return std::optional(NameRequest{QStringLiteral("Dabster"), QString::fromLatin1(status), reason, {}, {}});
    };
    struct Case {
        SocialIdentity identity;
        std::optional<NameRequest> request;
        const char* message;
    };
    const Case cases[] = {
        {approved, request("pending"), "Your name is approved. Request a different one below to change it."},
        {anonymous, request("pending"),
         "“Dabster” is waiting for review. You'll keep showing as Anonymous #12 until it's approved."},
        {anonymous, request("rejected"), "“Dabster” wasn't approved. Try another."},
        {anonymous, request("rejected", QString()), "“Dabster” wasn't approved. Try another."},
        {anonymous, request("rejected", QStringLiteral("Too close to a brand.")),
         "“Dabster” wasn't approved: Too close to a brand. Try another."},
        {anonymous, request("approved"), "Names are reviewed by hand before they show up anywhere."},
        {anonymous, std::nullopt, "Names are reviewed by hand before they show up anywhere."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(displayNameMessage(c.identity, c.request), QString::fromUtf8(c.message));
    }
}

// A null display_name yields "Anonymous #" plus anon_number, and a null friend code becomes empty
// text.
TEST(DisplayName, IdentityFromTheProfileRow) {
    const QJsonObject row{{QStringLiteral("id"), QStringLiteral("u1")},
                          {QStringLiteral("anon_number"), 42},
                          {QStringLiteral("display_name"), QJsonValue::Null},
                          {QStringLiteral("publish_profiles"), true},
                          {QStringLiteral("sync_app_settings"), true}};
    const SocialIdentity anonymous = identityFromProfile(row, QJsonValue::Null);
    EXPECT_EQ(anonymous.displayName, QStringLiteral("Anonymous #42"));
    EXPECT_FALSE(anonymous.hasApprovedName);
    EXPECT_EQ(anonymous.friendCode, QString());
    EXPECT_TRUE(anonymous.publishProfiles && anonymous.syncAppSettings);
    // These three flags are absent from the row and read as false.
    EXPECT_FALSE(anonymous.showOnGlobal || anonymous.showDeviceNames || anonymous.showProfileNames);

    QJsonObject textNumber = row;
    textNumber.insert(QStringLiteral("anon_number"), QStringLiteral("42")); // numeric text reads the same
    EXPECT_EQ(identityFromProfile(textNumber, QJsonValue::Null).displayName, QStringLiteral("Anonymous #42"));

    // A non-null display_name is used as is and counts as approved; a string friend code is passed
    // through.
    QJsonObject named = row;
    named.insert(QStringLiteral("display_name"), QStringLiteral("Dabster"));
    const SocialIdentity approved = identityFromProfile(named, QStringLiteral("ABCD2345"));
    EXPECT_EQ(approved.displayName, QStringLiteral("Dabster"));
    EXPECT_TRUE(approved.hasApprovedName);
    EXPECT_EQ(approved.friendCode, QStringLiteral("ABCD2345"));
}
