// The account against the real backend stand-in, over the shared client: making an account,
// a second device with the same code, the wrong-code text, privacy, the name request, signing
// out and deleting. One test: the stand-in's database is shared by its steps.
#include "StandInProcess.h"
#include "social/SocialStorage.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::social;
using namespace vorpin::test;

namespace {

struct Device : StandInDevice {
    using StandInDevice::StandInDevice;
    bool stored(const QString& key) const { return credentials.entries.contains(key); }
};

} // namespace

TEST(SocialStandIn, AnAccountFromTurningOnToDeletion) {
    StandInProcess standIn(QStringLiteral("cpp-social"));
    ASSERT_TRUE(standIn.running()) << standIn.error().toStdString();

    Device first(standIn.settings());
    const auto made = first.run(first.account.createAccount());
    ASSERT_TRUE(made.isOk()) << made.error().toStdString();
    const SocialIdentity me = made.value().identity;
    EXPECT_TRUE(me.displayName.startsWith(QStringLiteral("Anonymous #")));
    EXPECT_EQ(me.friendCode.size(), 8);
    EXPECT_FALSE(me.hasApprovedName);
    EXPECT_TRUE(first.stored(SESSION_STORAGE_KEY));
    EXPECT_EQ(first.credentials.entries.value(SOCIAL_RECOVERY_KEY), made.value().recoveryCode);
    const auto again = first.run(first.account.getIdentity());
    ASSERT_TRUE(again.isOk() && again.value());
    EXPECT_EQ(*again.value(), me);

    // Another machine, the code typed in small letters with spaces.
    Device second(standIn.settings());
    QString typed = made.value().recoveryCode.toLower();
    typed.replace(u'-', u' ');
    const auto signedIn = second.run(second.account.signInWithRecoveryCode(typed));
    ASSERT_TRUE(signedIn.isOk()) << signedIn.error().toStdString();
    EXPECT_EQ(signedIn.value(), me);
    QString wrong = made.value().recoveryCode;
    wrong[0] = wrong[0] == u'2' ? u'3' : u'2';
    Device stranger(standIn.settings());
    EXPECT_EQ(stranger.run(stranger.account.signInWithRecoveryCode(wrong)).error(),
              QStringLiteral("No account for that code. Check it and try again."));

    // Privacy seen from the other device; the name request and its message.
    const auto changed = first.run(
        first.account.updatePrivacy({{{Privacy::ShowOnGlobal, !me.showOnGlobal}, {Privacy::SyncAppSettings, true}}}));
    ASSERT_TRUE(changed.isOk()) << changed.error().toStdString();
    EXPECT_EQ(changed.value().showOnGlobal, !me.showOnGlobal);
    EXPECT_EQ(first.store.get(SOCIAL_SETTINGS_SYNC_KEY), QStringLiteral("1"));
    const auto seen = second.run(second.account.getIdentity());
    ASSERT_TRUE(seen.isOk() && seen.value());
    EXPECT_EQ(seen.value()->showOnGlobal, !me.showOnGlobal);
    EXPECT_TRUE(first.run(first.account.updatePrivacy({{{Privacy::SyncAppSettings, false}}})).isOk());
    EXPECT_EQ(first.run(first.account.requestDisplayName(QStringLiteral("Dab!"))).error(),
              QStringLiteral("Letters, numbers, spaces and . _ - only."));
    const auto request = first.run(first.account.requestDisplayName(QStringLiteral(" Cloud Dabber ")));
    ASSERT_TRUE(request.isOk()) << request.error().toStdString();
    EXPECT_EQ(request.value().requestedName, QStringLiteral("Cloud Dabber"));
    EXPECT_EQ(request.value().status, QStringLiteral("pending"));
    const auto loaded = second.run(second.account.loadNameRequest());
    ASSERT_TRUE(loaded.isOk() && loaded.value());
    EXPECT_EQ(loaded.value()->requestedName, QStringLiteral("Cloud Dabber"));

    // Signing out one device leaves the other signed in; deleting ends the account for both.
    ASSERT_TRUE(second.run(second.account.signOutDevice()).isOk());
    EXPECT_FALSE(second.stored(SESSION_STORAGE_KEY));
    EXPECT_FALSE(second.stored(SOCIAL_RECOVERY_KEY));
    EXPECT_FALSE(second.run(second.account.getIdentity()).value().has_value());
    EXPECT_TRUE(first.run(first.account.getIdentity()).value().has_value());
    const Status deleted = first.run(first.account.deleteAccount());
    ASSERT_TRUE(deleted.isOk()) << deleted.error().toStdString();
    EXPECT_FALSE(first.stored(SESSION_STORAGE_KEY));
    EXPECT_FALSE(first.stored(SOCIAL_RECOVERY_KEY));
    EXPECT_EQ(second.run(second.account.signInWithRecoveryCode(made.value().recoveryCode)).error(),
              QStringLiteral("No account for that code. Check it and try again."));
}
