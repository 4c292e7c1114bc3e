// The account operations against an in-memory backend: making, restoring, privacy, the name
// request, signing out and deleting, with the texts a screen shows for each failure.
#include "SocialFixture.h"
#include "social/RecoveryCode.h"
#include "social/SocialStorage.h"

using namespace vorpin;
using namespace vorpin::social;
using namespace vorpin::test;

namespace {

// Adds an account bound to the fixture's backend, store and credentials; the base members exist
// before account is built from them.
class SocialAccountTest : public SocialFixture {
protected:
    // Fails the expectation on error but still returns an empty NewAccount, so the caller's later
    // checks fail instead of crashing.
    NewAccount create() {
        auto made = finish(account.createAccount());
        EXPECT_TRUE(made.isOk()) << made.error().toStdString();
        return made.isOk() ? made.value() : NewAccount{};
    }
    // Tells a missing entry (nullopt) apart from one holding an empty string.
    std::optional<QString> stored(const QString& key) const {
        return credentials.entries.contains(key) ? std::optional(credentials.entries.value(key)) : std::nullopt;
    }

    SocialAccount account{backend, store, credentials};
};

} // namespace

TEST_F(SocialAccountTest, TurningOnMakesAnAccountAndKeepsItsCodeInTheCredentialStore) {
    const NewAccount made = create();
    EXPECT_TRUE(isValidRecoveryCode(made.recoveryCode));
    EXPECT_EQ(normalizeRecoveryCode(made.recoveryCode), made.recoveryCode);
    // The code kept is in canonical dashed form, the same as the one shown to the user.
    EXPECT_EQ(stored(SOCIAL_RECOVERY_KEY), made.recoveryCode);
    EXPECT_TRUE(stored(SESSION_STORAGE_KEY).has_value());
    EXPECT_EQ(made.identity.displayName, QStringLiteral("Anonymous #1000"));
    EXPECT_EQ(made.identity.friendCode, QStringLiteral("FRND2345"));
    // A new account starts with app settings sync off.
    EXPECT_EQ(store.get(SOCIAL_SETTINGS_SYNC_KEY), QStringLiteral("0"));
    // The account signs in with the address and password derived from the code, nothing else.
    const QString address = loginAddress(made.recoveryCode, backend.loginEmailDomain());
    ASSERT_TRUE(backend.accounts.contains(address));
    // The password is the code without dashes, so only the code is needed to sign in again.
    EXPECT_EQ(backend.accounts.value(address).password, compactRecoveryCode(made.recoveryCode));
    // The exact sequence of requests: sign up, look for an existing profile, insert it, then load
    // the identity; any extra or reordered call fails.
    EXPECT_EQ(backend.calls,
              (QStringList{"signUp", "findProfileId", "insertProfile", "currentUser", "readProfile", "myFriendCode"}));
}

TEST_F(SocialAccountTest, SignUpFailuresGiveTheirTexts) {
    struct Case {
        std::function<void()> arrange;
        const char* text;
    };
    const Case cases[] = {
        {[this] { backend.failures.insert("signUp", FakeAccountBackend::error("User already registered", "x")); },
         "Code collision, freak accident. Try turning it on again."},
        {[this] { backend.failures.insert("signUp", FakeAccountBackend::error("EMAIL ALREADY REGISTERED", "")); },
         "Code collision, freak accident. Try turning it on again."},
        {[this] { backend.failures.insert("signUp", FakeAccountBackend::error("Signups not allowed", "422")); },
         "Signups not allowed (422)"},
        {[this] { backend.signUpWithoutSession = true; },
         "Supabase is still asking for email confirmation. Turn off 'Confirm email' under Authentication and try "
         "again."},
        {[this] { backend.failures.insert("insertProfile", FakeAccountBackend::error("permission denied", "42501")); },
         "permission denied (42501)"},
        {[this] { backend.failures.insert("currentUser", {}); }, "Account created but the profile didn't load."},
        {[this] { backend.failures.insert("myFriendCode", FakeAccountBackend::error("boom", "P0001")); },
         "boom (P0001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Failures persist in the backend, so each case starts from a clean one.
        backend.failures.clear();
        backend.signUpWithoutSession = false;
        c.arrange();
        const auto made = finish(account.createAccount());
        ASSERT_FALSE(made.isOk());
        EXPECT_EQ(made.error(), QString::fromLatin1(c.text));
    }
}

TEST_F(SocialAccountTest, ADrawnCodeThatExistsAlreadyCanSimplyBeTriedAgain) {
    // A byte source that always gives 7 draws the same code every time, so the second sign-up hits
    // an account that already exists.
    SocialAccount sameLuck{backend, store, credentials, [] { return std::uint8_t(7); }};
    ASSERT_TRUE(finish(sameLuck.createAccount()).isOk());
    const auto second = finish(sameLuck.createAccount());
    ASSERT_FALSE(second.isOk());
    EXPECT_EQ(second.error(), QStringLiteral("Code collision, freak accident. Try turning it on again."));
    // The default random source draws a different code and succeeds.
    EXPECT_TRUE(finish(account.createAccount()).isOk()); // a fresh draw works
}

TEST_F(SocialAccountTest, AProfileRowThatAppearedMeanwhileCountsAsMade) {
    // The failed lookup is treated as if no profile exists, so the sign-in goes on to insert one.
    backend.failures.insert("findProfileId", FakeAccountBackend::error("timeout", "57014")); // counts as no row
    const QString address = loginAddress(QStringLiteral("22222-22222-22222-22222"), backend.loginEmailDomain());
    // The account already exists with the password and address derived from this code, as the
    // creation test checks.
    backend.accounts.insert(address, {QStringLiteral("22222222222222222222"), QStringLiteral("user-9")});
    backend.profiles.insert(QStringLiteral("user-9"),
                            {{QStringLiteral("id"), QStringLiteral("user-9")}, {QStringLiteral("anon_number"), 9}});
    // Typed with spaces instead of dashes; normalizing gives the same code as the seeded one.
    const auto identity = finish(account.signInWithRecoveryCode(QStringLiteral("22222 22222 22222 22222")));
    ASSERT_TRUE(identity.isOk()) << identity.error().toStdString();
    EXPECT_EQ(identity.value().displayName, QStringLiteral("Anonymous #9"));
    // The insert was tried and failed because the row exists, yet the sign-in reads that row and
    // succeeds.
    EXPECT_TRUE(backend.calls.contains(QStringLiteral("insertProfile"))); // answered 23505
}

TEST_F(SocialAccountTest, ASecondDeviceSignsInWithTheCodeTypedAnyWay) {
    const NewAccount made = create();
    credentials.entries.clear(); // another machine
    QString typed = made.recoveryCode.toLower();
    typed.replace(u'-', u' ');
    // Lower case, spaces for dashes and padding around it, which normalizing must all undo.
    const auto identity = finish(account.signInWithRecoveryCode(QStringLiteral("  ") + typed + u' '));
    ASSERT_TRUE(identity.isOk()) << identity.error().toStdString();
    EXPECT_EQ(identity.value(), made.identity);
    EXPECT_EQ(stored(SOCIAL_RECOVERY_KEY), made.recoveryCode); // kept in canonical form
}

TEST_F(SocialAccountTest, SignInFailuresGiveTheirTexts) {
    const NewAccount made = create();
    backend.calls.clear();
    // Dropping the last character leaves nineteen symbols, so the code is rejected before any
    // request.
    const auto shortCode = finish(account.signInWithRecoveryCode(made.recoveryCode.left(22)));
    EXPECT_EQ(shortCode.error(), QStringLiteral("A recovery code is 20 characters."));
    EXPECT_TRUE(backend.calls.isEmpty()); // nothing sent for a code that cannot be one

    QString wrong = made.recoveryCode;
    // Swapping the first symbol between 2 and 3 keeps the code well formed but derives a different
    // address.
    wrong[0] = wrong[0] == u'2' ? u'3' : u'2';
    EXPECT_EQ(finish(account.signInWithRecoveryCode(wrong)).error(),
              QStringLiteral("No account for that code. Check it and try again."));
    // Sign-in errors other than a missing account show as message and code.
    backend.failures.insert("signIn", FakeAccountBackend::error("Request rate limit reached", "429"));
    EXPECT_EQ(finish(account.signInWithRecoveryCode(made.recoveryCode)).error(),
              QStringLiteral("Request rate limit reached (429)"));
    backend.failures.clear();
    // An empty error from currentUser after signing in gives its own fixed text.
    backend.failures.insert("currentUser", {});
    EXPECT_EQ(finish(account.signInWithRecoveryCode(made.recoveryCode)).error(),
              QStringLiteral("Signed in but the profile didn't load."));
}

TEST_F(SocialAccountTest, NoSessionMeansNoIdentityAndNoRequest) {
    const auto identity = finish(account.getIdentity());
    ASSERT_TRUE(identity.isOk());
    EXPECT_FALSE(identity.value().has_value());
    // Without a session no request is made at all.
    EXPECT_TRUE(backend.calls.isEmpty());
}

TEST_F(SocialAccountTest, TurningSyncOffDeletesTheCloudCopyFirstAndOnUploadsAfter) {
    const QString userId = backend.seedSignedIn();
    backend.appSettings.insert(userId, {});
    QStringList order;
    // Records the sync flag as stored in the profile when the upload runs, which shows whether it
    // ran after the profile update.
    account.setSettingsUpload([this, &order, userId]() -> QCoro::Task<> {
        const bool syncStored = backend.profiles.value(userId).value(QStringLiteral("sync_app_settings")).toBool();
        order << QStringLiteral("upload:") + QString::number(syncStored);
        co_return;
    });

    backend.calls.clear();
    // Turning sync off deletes the cloud copy before the profile is updated and does not upload.
    auto off = finish(account.updatePrivacy({{{Privacy::SyncAppSettings, false}}}));
    ASSERT_TRUE(off.isOk()) << off.error().toStdString();
    EXPECT_FALSE(off.value().syncAppSettings);
    EXPECT_FALSE(backend.appSettings.contains(userId));
    EXPECT_LT(backend.calls.indexOf("deleteAppSettings"), backend.calls.indexOf("updateProfile"));
    EXPECT_EQ(store.get(SOCIAL_SETTINGS_SYNC_KEY), QStringLiteral("0"));
    EXPECT_TRUE(order.isEmpty());

    backend.calls.clear();
    // Turning it on uploads once, after the profile already holds the new choice.
    auto on = finish(account.updatePrivacy({{{Privacy::SyncAppSettings, true}}}));
    ASSERT_TRUE(on.isOk());
    EXPECT_EQ(order, QStringList{"upload:1"}); // after the choice was stored
    EXPECT_FALSE(backend.calls.contains("deleteAppSettings"));
    EXPECT_EQ(store.get(SOCIAL_SETTINGS_SYNC_KEY), QStringLiteral("1"));

    // Two flags in one call go out as a single update, keyed by their column names.
    auto global = finish(account.updatePrivacy({{{Privacy::ShowOnGlobal, false}, {Privacy::ShowDeviceNames, true}}}));
    ASSERT_TRUE(global.isOk());
    EXPECT_EQ(backend.lastUpdate, (QJsonObject{{"show_on_global", false}, {"show_device_names", true}}));
    EXPECT_FALSE(global.value().showOnGlobal);
    EXPECT_TRUE(global.value().showDeviceNames);
}

TEST_F(SocialAccountTest, PrivacyFailuresLeaveTheRowAsItWas) {
    // Without a session the request fails before anything is sent.
    EXPECT_EQ(finish(account.updatePrivacy({{{Privacy::ShowOnGlobal, true}}})).error(),
              QStringLiteral("Not signed in."));
    const QString userId = backend.seedSignedIn();
    backend.appSettings.insert(userId, {});
    // When deleting the cloud copy fails, the profile update never happens and the flag stays on.
    backend.failures.insert("deleteAppSettings", FakeAccountBackend::error("permission denied", "42501"));
    EXPECT_EQ(finish(account.updatePrivacy({{{Privacy::SyncAppSettings, false}}})).error(),
              QStringLiteral("permission denied (42501)"));
    EXPECT_TRUE(backend.profiles.value(userId).value("sync_app_settings").toBool());
    backend.failures.clear();
    // When the profile and user cannot be read, the answer is "Not signed in." rather than either
    // error.
    backend.failures.insert("readProfile", {});
    backend.failures.insert("currentUser", {});
    EXPECT_EQ(finish(account.updatePrivacy({{{Privacy::ShowOnGlobal, true}}})).error(),
              QStringLiteral("Not signed in."));
}

TEST_F(SocialAccountTest, SigningOutForgetsThisDeviceOnly) {
    const NewAccount made = create();
    // Set only to show that signing out leaves this key alone.
    store.set(SOCIAL_ENABLED_KEY, QStringLiteral("1"));
    ASSERT_TRUE(finish(account.signOutDevice()).isOk());
    EXPECT_FALSE(stored(SESSION_STORAGE_KEY));
    EXPECT_FALSE(stored(SOCIAL_RECOVERY_KEY));
    EXPECT_FALSE(store.get(SOCIAL_SETTINGS_SYNC_KEY));
    EXPECT_EQ(store.get(SOCIAL_ENABLED_KEY), QStringLiteral("1"));                 // the view removes that one
    // The account still exists on the backend and the code still signs in.
    EXPECT_TRUE(finish(account.signInWithRecoveryCode(made.recoveryCode)).isOk()); // the account stays

    // A failed sign-out reports the message with no code in brackets, since the code is empty.
    backend.failures.insert("signOut", FakeAccountBackend::error("network down", ""));
    EXPECT_EQ(finish(account.signOutDevice()).error(), QStringLiteral("network down"));
    EXPECT_TRUE(stored(SOCIAL_RECOVERY_KEY)); // nothing forgotten while the session lives on
}

TEST_F(SocialAccountTest, DeletingTheAccountErasesItEverywhere) {
    const NewAccount made = create();
    // A failed deletion reports its error and touches nothing local.
    backend.failures.insert("deleteMyAccount", FakeAccountBackend::error("could not delete", "XX000"));
    EXPECT_EQ(finish(account.deleteAccount()).error(), QStringLiteral("could not delete (XX000)"));
    EXPECT_TRUE(stored(SOCIAL_RECOVERY_KEY) && stored(SESSION_STORAGE_KEY)); // nothing else happened

    backend.failures.clear();
    // A sign-out failing after a successful deletion must not make the deletion fail or leave
    // local data behind.
    backend.failures.insert("signOut", FakeAccountBackend::error("network down", "")); // after the deletion
    ASSERT_TRUE(finish(account.deleteAccount()).isOk());
    EXPECT_FALSE(stored(SESSION_STORAGE_KEY));
    EXPECT_FALSE(stored(SOCIAL_RECOVERY_KEY));
    EXPECT_FALSE(store.get(SOCIAL_SETTINGS_SYNC_KEY));
    EXPECT_TRUE(backend.profiles.isEmpty());
    backend.failures.clear();
    // The account is gone from the backend, so the code no longer signs in.
    EXPECT_EQ(finish(account.signInWithRecoveryCode(made.recoveryCode)).error(),
              QStringLiteral("No account for that code. Check it and try again."));
}

TEST_F(SocialAccountTest, NameRequests) {
    // The name is checked before the session, so a bad name is refused even when signed out.
    EXPECT_EQ(finish(account.requestDisplayName(QStringLiteral("Big  Dab"))).error(),
              QStringLiteral("No double spaces."));
    EXPECT_EQ(finish(account.requestDisplayName(QStringLiteral("Dabster"))).error(), QStringLiteral("Not signed in."));
    // Without a session, loading gives no request rather than an error, and nothing is upserted.
    EXPECT_FALSE(finish(account.loadNameRequest()).value().has_value());
    EXPECT_FALSE(backend.calls.contains("upsertNameRequest"));

    const QString userId = backend.seedSignedIn();
    const auto request = finish(account.requestDisplayName(QStringLiteral("  Dabster  ")));
    ASSERT_TRUE(request.isOk()) << request.error().toStdString();
    EXPECT_EQ(request.value().requestedName, QStringLiteral("Dabster")); // trimmed
    EXPECT_EQ(request.value().status, QStringLiteral("pending"));
    EXPECT_EQ(finish(account.loadNameRequest()).value()->requestedName, QStringLiteral("Dabster"));

    // The upsert succeeds but reading it back finds nothing, which gives its own text.
    backend.dropNameRequests = true;
    EXPECT_EQ(finish(account.requestDisplayName(QStringLiteral("Other"))).error(),
              QStringLiteral("Request saved but didn't load back."));
    // Upsert and read errors show as message and code.
    backend.failures.insert("upsertNameRequest", FakeAccountBackend::error("duplicate", "23505"));
    EXPECT_EQ(finish(account.requestDisplayName(QStringLiteral("Other"))).error(), QStringLiteral("duplicate (23505)"));
    backend.failures.insert("readNameRequest", FakeAccountBackend::error("gone", "42P01"));
    EXPECT_EQ(finish(account.loadNameRequest()).error(), QStringLiteral("gone (42P01)"));
    EXPECT_FALSE(userId.isEmpty());
}
