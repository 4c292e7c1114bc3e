// The Social view and its Profile screen as the page sees them (toJson), driven through their
// actions over the in-memory backend on virtual time.
#include "SocialFixture.h"
#include "social/SocialStorage.h"
#include "social/SocialViewModel.h"

#include <QJsonArray>

using namespace vorpin;
using namespace vorpin::social;
using namespace vorpin::test;

namespace {

// Each test gets a fresh fixture, so every counter and list below starts empty. The hooks only
// record what the view asks for: whether Social is configured, what it copies, sync-state clears
// and leaving.
class SocialViewTest : public SocialFixture {
protected:
    SocialViewTest() {
        // Counts every change notification the view sends to its observers.
        view.addChangeObserver([this] { ++changes; });
    }
    // toJson is the whole state the page sees, and the helpers below read parts of it. A missing
    // key reads as an empty string or an empty object, so a check on an absent part fails by value
    // instead of crashing.
    QJsonObject shown() const { return view.toJson(); }
    QString pane() const { return shown().value("pane").toString(); }
    QJsonObject profile() const { return shown().value("profile").toObject(); }
    QJsonObject accountTab() const { return profile().value("account").toObject(); }
    // Returns the first toggle whose key matches. When none does it returns an empty object, whose
    // "checked" and "disabled" read as false, so a missing toggle looks like an unchecked, enabled
    // one.
    QJsonObject toggle(const QJsonArray& toggles, const char* key) const {
        for (const QJsonValue& t : toggles)
            if (t.toObject().value("key") == QLatin1String(key))
                return t.toObject();
        return {};
    }
    // Besides the seeded session, a stored recovery code is needed for the Profile's recovery
    // section to appear. The Profile loads on virtual time, so 1000 ms are advanced before
    // checking it. A failing ASSERT here returns only from this helper, not from the test.
    void signInToProfile() {
        backend.seedSignedIn();
        credentials.entries.insert(SOCIAL_RECOVERY_KEY, QStringLiteral("ABCDE-FGHJK-MNPQR-STUVW"));
        finish(view.open());
        view.selectTab(SocialViewModel::Tab::Profile);
        clock.advance(1000);
        ASSERT_FALSE(profile().value("loading").toBool());
    }

    // Read by the configured hook on every open, so flipping it mid-test changes what the next
    // open shows.
    bool configured = true;
    QStringList copied;
    // Decides what the copy hook reports back; copied still records the text even when this is
    // false.
    bool copyWorks = true;
    int leaves = 0;
    int syncCleared = 0;
    int changes = 0;
    // Built from the base fixture's backend, store and credentials. Declared before view, and
    // after the hook fields, so all of them exist when the view is constructed.
    SocialAccount account{backend, store, credentials};
    SocialViewModel view{account, store, clock,
                         SocialViewHooks{
                             .configured = [this] { return configured; },
                             .copyText =
                                 [this](const QString& text) {
                                     copied << text;
                                     return copyWorks;
                                 },
                             .clearSyncState = [this] { ++syncCleared; },
                             .left = [this] { ++leaves; },
                         }};
};

} // namespace

TEST_F(SocialViewTest, WhileSocialIsOffNothingIsSent) {
    // Opening, looking at the restore pane, typing a code and leaving: all local.
    finish(view.open());
    EXPECT_EQ(pane(), "gate");
    view.showRestore();
    view.setRestoreInput(QStringLiteral("abcde fghjk"));
    view.showGate();
    view.close();
    // calls lists each backend method the view invoked; it is joined into the failure message so a
    // stray call is named.
    EXPECT_TRUE(backend.calls.isEmpty()) << backend.calls.join(u' ').toStdString();
    EXPECT_FALSE(store.get(SOCIAL_ENABLED_KEY));

    configured = false; // without settings there is no account to look for either
    finish(view.open());
    // With the configured hook saying no, open lands on its own pane and still asks the backend
    // nothing.
    EXPECT_EQ(pane(), "notConfigured");
    EXPECT_TRUE(backend.calls.isEmpty());
}

// The in-memory backend answers on virtual time, so open stays on "checking" until the clock
// moves. A found account makes the signed-in pane open on the board tab and records Social as on.
TEST_F(SocialViewTest, OpeningChecksForTheAccount) {
    backend.seedSignedIn();
    TaskProbe<void> opening(view.open());
    EXPECT_EQ(pane(), "checking");
    clock.advance(1000);
    ASSERT_TRUE(opening.done());
    EXPECT_EQ(pane(), "signedIn");
    EXPECT_EQ(shown().value("tab"), "board");
    EXPECT_EQ(store.get(SOCIAL_ENABLED_KEY), QStringLiteral("1"));

    // With the session kept but the backend unreachable, the gate shows and Social stays on.
    backend.failures.insert("currentUser", {});
    finish(view.open());
    EXPECT_EQ(pane(), "gate");
    // The failure carries no message, and the gate shows without any error text. The session stays
    // stored, so isSocialOn still reports true.
    EXPECT_EQ(shown().value("error"), QJsonValue::Null);
    EXPECT_TRUE(finish(isSocialOn(store, credentials)));
}

// The board is opened again on every switch to its tab: once on the open and once on coming back
// from Profile, so 2 in all. Its JSON is only included while the board tab is showing.
TEST_F(SocialViewTest, TheLeaderboardOpensEachTimeItsTabShows) {
    int boardOpened = 0;
    view.setBoard({.open = [&] { ++boardOpened; }, .toJson = [] { return QJsonValue(QJsonObject{{"rows", 0}}); }});
    backend.seedSignedIn();
    finish(view.open());
    EXPECT_EQ(boardOpened, 1);
    EXPECT_EQ(shown().value("board"), (QJsonObject{{"rows", 0}}));
    view.selectTab(SocialViewModel::Tab::Profile);
    EXPECT_FALSE(shown().contains("board"));
    clock.advance(1000); // the Profile screen finishes loading
    view.selectTab(SocialViewModel::Tab::Board);
    EXPECT_EQ(boardOpened, 2);
}

// Leaving calls the left hook at once. The check that finishes afterwards must neither mark Social
// as on nor switch the pane to signed in.
TEST_F(SocialViewTest, ACheckThatEndsAfterTheViewWasLeftChangesNothing) {
    backend.seedSignedIn();
    TaskProbe<void> opening(view.open());
    view.close();
    EXPECT_EQ(leaves, 1);
    clock.advance(1000);
    ASSERT_TRUE(opening.done());
    EXPECT_FALSE(store.get(SOCIAL_ENABLED_KEY));
    EXPECT_NE(pane(), "signedIn");
}

// While turnOn runs, the label reads "Setting up…" and busy is set. The 2000 ms let the virtual
// backend finish, and the new code must pass the same validity check that restore uses.
TEST_F(SocialViewTest, TurningOnShowsTheCodeOnceWithCopyAndPrivacy) {
    finish(view.open());
    TaskProbe<void> turning(view.turnOn());
    EXPECT_EQ(shown().value("turnOnLabel"), "Setting up…");
    EXPECT_TRUE(shown().value("busy").toBool());
    clock.advance(2000);
    ASSERT_TRUE(turning.done());
    EXPECT_EQ(pane(), "showCode");
    const QString code = shown().value("code").toString();
    EXPECT_TRUE(isValidRecoveryCode(code));
    EXPECT_EQ(store.get(SOCIAL_ENABLED_KEY), QStringLiteral("1"));

    view.copyNewCode();
    EXPECT_EQ(copied, QStringList{code});
    EXPECT_EQ(shown().value("copyLabel"), "Copied");
    // The "Copied" label lasts exactly 1800 ms: it still shows at 1799 ms and goes back at the
    // 1800th.
    clock.advance(1799);
    EXPECT_EQ(shown().value("copyLabel"), "Copied");
    clock.advance(1);
    EXPECT_EQ(shown().value("copyLabel"), "Copy code");
    copyWorks = false;
    // A failed copy shows the error and never switches the label to "Copied".
    view.copyNewCode();
    EXPECT_EQ(shown().value("error"), "Couldn't copy. Select the code and copy it by hand.");
    EXPECT_EQ(shown().value("copyLabel"), "Copy code");

    // Privacy from the show-code pane replaces the identity with the stored answer.
    const QJsonArray toggles = shown().value("privacy").toArray();
    // The first of the five toggles is the cloud settings sync; showOnGlobal starts out checked.
    ASSERT_EQ(toggles.size(), 5);
    EXPECT_EQ(toggles[0].toObject().value("label"), "Save app specific settings to cloud (eg. Advanced Stealth)");
    EXPECT_TRUE(toggle(toggles, "showOnGlobal").value("checked").toBool());
    finish(view.setPrivacy(Privacy::ShowOnGlobal, false));
    EXPECT_FALSE(toggle(shown().value("privacy").toArray(), "showOnGlobal").value("checked").toBool());
    EXPECT_EQ(shown().value("error"), QJsonValue::Null);

    // Confirming that the code was saved leaves the show-code pane for the board and drops the
    // code from the page state.
    view.codeSaved();
    EXPECT_EQ(pane(), "signedIn");
    EXPECT_EQ(shown().value("tab"), "board");
    EXPECT_FALSE(shown().contains("code"));
}

TEST_F(SocialViewTest, AFailedTurnOnStaysAtTheGateWithItsText) {
    finish(view.open());
    // An "already exists" answer to signUp is shown as the collision text, and Social is not
    // marked as on. The retry after clearing the failure goes through and clears the error.
    backend.failures.insert("signUp", FakeAccountBackend::error("User already registered", "user_already_exists"));
    finish(view.turnOn());
    EXPECT_EQ(pane(), "gate");
    EXPECT_EQ(shown().value("error"), "Code collision, freak accident. Try turning it on again.");
    EXPECT_EQ(shown().value("turnOnLabel"), "Turn on Social");
    EXPECT_FALSE(store.get(SOCIAL_ENABLED_KEY));
    backend.failures.clear();
    finish(view.turnOn()); // the retry works
    EXPECT_EQ(pane(), "showCode");
    EXPECT_EQ(shown().value("error"), QJsonValue::Null);
}

// The account is made directly and then this device forgets it, by clearing credentials and calls.
// The view therefore starts signed out while the backend still knows the code.
TEST_F(SocialViewTest, RestoreNormalizesAsTypedAndSignsInAtTheTwentiethSymbol) {
    finish(view.open());
    const NewAccount made = finish(account.createAccount()).value();
    credentials.entries.clear();
    backend.calls.clear();

    view.showRestore();
    EXPECT_EQ(pane(), "restore");
    // The code in lower case without dashes, which is 20 symbols.
    const QString compact = made.recoveryCode.toLower().remove(u'-');
    for (int typed = 1; typed <= 20; ++typed) {
        const QString answer = view.setRestoreInput(compact.left(typed));
        EXPECT_EQ(answer, normalizeRecoveryCode(compact.left(typed)));
        // Each prefix from 1 to 20 symbols is echoed back already normalized. Sign-in becomes
        // possible only at the full 20.
        EXPECT_EQ(shown().value("canSignIn").toBool(), typed == 20) << typed;
    }
    EXPECT_EQ(
        view.setRestoreInput(QStringLiteral(" ") + compact.left(5) + QStringLiteral("  ") + compact.mid(5) + u' '),
        made.recoveryCode);
    TaskProbe<void> signing(view.signIn());
    // While signing in, the button is disabled, so a second sign-in cannot start.
    EXPECT_EQ(shown().value("signInLabel"), "Signing in…");
    EXPECT_FALSE(shown().value("canSignIn").toBool());
    clock.advance(2000);
    ASSERT_TRUE(signing.done());
    EXPECT_EQ(pane(), "signedIn");
    // A successful sign-in clears what was typed.
    EXPECT_EQ(shown().value("restoreInput"), "");
    EXPECT_EQ(store.get(SOCIAL_ENABLED_KEY), QStringLiteral("1"));
}

TEST_F(SocialViewTest, AWrongCodeShowsItsTextAndBackClearsIt) {
    finish(view.open());
    view.showRestore();
    // Twenty 2s normalize into four groups of five joined by dashes, which is the form checked
    // below.
    view.setRestoreInput(QStringLiteral("22222222222222222222"));
    finish(view.signIn());
    EXPECT_EQ(pane(), "restore");
    EXPECT_EQ(shown().value("error"), "No account for that code. Check it and try again.");
    EXPECT_EQ(shown().value("restoreInput"), "22222-22222-22222-22222"); // kept for correcting
    // Going back to the gate clears the restore error.
    view.showGate();
    EXPECT_EQ(pane(), "gate");
    EXPECT_EQ(shown().value("error"), QJsonValue::Null);
}

TEST_F(SocialViewTest, ProfileAccountTabShowsTheNameAndItsRequest) {
    signInToProfile();
    const QJsonObject p = profile();
    // "Anonymous #7" comes from the seeded profile. With an empty input the name request is not
    // yet possible.
    EXPECT_EQ(p.value("title"), "Anonymous #7");
    EXPECT_EQ(p.value("section"), "account");
    EXPECT_EQ(p.value("sections").toArray().size(), 4);
    EXPECT_EQ(accountTab().value("nameMessage"), "Names are reviewed by hand before they show up anywhere.");
    EXPECT_FALSE(accountTab().value("canRequest").toBool());

    struct Typed {
        const char* text;
        const char* error;
        bool canRequest;
    };
    // Empty and blank inputs show no error but cannot be sent. "Da" has 2 characters, below the 3
    // to 20 range. "Dab!" has a character outside the allowed set. " Dabster " is trimmed to 7
    // valid characters.
    const Typed typed[] = {{"", nullptr, false},
                           {"  ", nullptr, false},
                           {"Da", "3 to 20 characters.", false},
                           {"Dab!", "Letters, numbers, spaces and . _ - only.", false},
                           {"Big  Dab", "No double spaces.", false},
                           {" Dabster ", nullptr, true}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        view.profile().setNameInput(QString::fromLatin1(t.text));
        EXPECT_EQ(accountTab().value("nameError"), t.error ? QJsonValue(QString::fromLatin1(t.error)) : QJsonValue());
        EXPECT_EQ(accountTab().value("canRequest").toBool(), t.canRequest);
    }
    // The request uses the last input, " Dabster ". The message shows it trimmed and quoted, and
    // the input is emptied.
    finish(view.profile().requestName());
    EXPECT_EQ(accountTab().value("nameInput"), "");
    EXPECT_EQ(accountTab().value("nameMessage"),
              "“Dabster” is waiting for review. You'll keep showing as Anonymous #7 until it's approved.");
    EXPECT_EQ(profile().value("notice"), "Sent for review.");
    // The notice is gone after 2500 ms.
    clock.advance(2500);
    EXPECT_EQ(profile().value("notice"), QJsonValue::Null);
}

TEST_F(SocialViewTest, PrivacyChoicesDependOnPublishedProfiles) {
    signInToProfile();
    // showProfileNames starts enabled. Turning it on and then turning off PublishProfiles locks
    // both name toggles but keeps their values; showOnGlobal does not depend on publishing.
    EXPECT_FALSE(toggle(accountTab().value("privacy").toArray(), "showProfileNames").value("disabled").toBool());
    finish(view.setPrivacy(Privacy::ShowProfileNames, true));
    finish(view.setPrivacy(Privacy::PublishProfiles, false));
    const QJsonArray toggles = accountTab().value("privacy").toArray();
    EXPECT_TRUE(toggle(toggles, "showProfileNames").value("disabled").toBool());
    EXPECT_TRUE(toggle(toggles, "showDeviceNames").value("disabled").toBool());
    EXPECT_TRUE(toggle(toggles, "showProfileNames").value("checked").toBool()); // kept, only locked
    EXPECT_FALSE(toggle(toggles, "showOnGlobal").value("disabled").toBool());
    // While a change runs every choice is locked.
    TaskProbe<void> running(view.setPrivacy(Privacy::ShowOnGlobal, true));
    for (const QJsonValue& t : accountTab().value("privacy").toArray())
        EXPECT_TRUE(t.toObject().value("disabled").toBool());
    clock.advance(2000);
    ASSERT_TRUE(running.done());
}

TEST_F(SocialViewTest, RecoveryCodeIsMaskedUntilShown) {
    signInToProfile();
    const auto recovery = [this] { return accountTab().value("recovery").toObject(); };
    // The mask keeps the dashes and hides each of the 20 symbols.
    EXPECT_EQ(recovery().value("text"), "•••••-•••••-•••••-•••••");
    EXPECT_EQ(recovery().value("toggleLabel"), "Show");
    view.profile().toggleRecoveryShown();
    EXPECT_EQ(recovery().value("text"), "ABCDE-FGHJK-MNPQR-STUVW");
    EXPECT_EQ(recovery().value("toggleLabel"), "Hide");
    view.profile().toggleRecoveryShown();
    view.profile().copyRecoveryCode(); // copies the code, never the mask
    EXPECT_EQ(copied, QStringList{"ABCDE-FGHJK-MNPQR-STUVW"});
    EXPECT_EQ(recovery().value("copyLabel"), "Copied");
    // Here too the copy label resets after 1800 ms, but it goes back to "Copy".
    clock.advance(1800);
    EXPECT_EQ(recovery().value("copyLabel"), "Copy");
    copyWorks = false;
    view.profile().copyRecoveryCode();
    // The Profile's copy failure has its own wording, different from the show-code pane's.
    EXPECT_EQ(profile().value("error"), "Couldn't copy. Select it and copy by hand.");

    credentials.entries.remove(SOCIAL_RECOVERY_KEY); // a device without the code has no section
    // Switching away and back reloads the Profile, which is how the removed code is noticed; the
    // reload needs its 1000 ms on virtual time.
    view.selectTab(SocialViewModel::Tab::Board);
    view.selectTab(SocialViewModel::Tab::Profile);
    clock.advance(1000);
    EXPECT_EQ(accountTab().value("recovery"), QJsonValue::Null);
}

TEST_F(SocialViewTest, SigningOutReturnsToTheGateAndForgetsTheDevice) {
    signInToProfile();
    // A failed sign-out keeps the device signed in and shows the backend's message unchanged. The
    // successful one clears sync state exactly once and turns Social off, and a new open finds
    // nothing.
    backend.failures.insert("signOut", FakeAccountBackend::error("network down", ""));
    finish(view.profile().signOut());
    EXPECT_EQ(pane(), "signedIn");
    EXPECT_EQ(profile().value("error"), "network down");
    backend.failures.clear();
    finish(view.profile().signOut());
    EXPECT_EQ(pane(), "gate");
    EXPECT_EQ(syncCleared, 1);
    EXPECT_FALSE(store.get(SOCIAL_ENABLED_KEY));
    EXPECT_FALSE(finish(isSocialOn(store, credentials)));
    finish(view.open());
    EXPECT_EQ(pane(), "gate");
}

TEST_F(SocialViewTest, DeletingAsksFirst) {
    signInToProfile();
    // Opening and cancelling the confirmation stays local: no delete call reaches the backend.
    view.profile().openDelete();
    EXPECT_TRUE(accountTab().value("deleteOpen").toBool());
    view.profile().cancelDelete();
    EXPECT_FALSE(accountTab().value("deleteOpen").toBool());
    EXPECT_FALSE(backend.calls.contains("deleteMyAccount"));

    view.profile().openDelete();
    TaskProbe<void> deleting(view.profile().confirmDelete());
    EXPECT_EQ(accountTab().value("deleteLabel"), "Deleting…");
    clock.advance(2000);
    ASSERT_TRUE(deleting.done());
    EXPECT_EQ(pane(), "gate");
    // After deletion the page state has no tab at all, and the fake backend holds no profile.
    EXPECT_EQ(shown().value("tab"), QJsonValue::Undefined);
    EXPECT_EQ(syncCleared, 1);
    EXPECT_TRUE(backend.profiles.isEmpty());
    EXPECT_FALSE(finish(isSocialOn(store, credentials)));
}

TEST(SocialCountdown, CountsDownOnceASecond) {
    VirtualScheduler clock;
    int told = 0;
    // The callback runs on every start and on every one-second tick.
    Countdown countdown(clock, [&told] { ++told; });
    countdown.start(10);
    EXPECT_EQ(countdown.remaining(), 10);
    EXPECT_TRUE(countdown.running());
    // Nothing changes until a full 1000 ms. The next 4000 ms bring 10 down to 5, so five ticks in
    // all.
    clock.advance(999);
    EXPECT_EQ(countdown.remaining(), 10);
    clock.advance(1);
    EXPECT_EQ(countdown.remaining(), 9);
    clock.advance(4000);
    countdown.start(3); // a new start replaces the old count
    clock.advance(3000);
    // Restarted at 3, three ticks reach 0. The countdown then stops and leaves nothing scheduled.
    // Callback total: 1 start + 5 ticks + 1 start + 3 ticks = 10.
    EXPECT_EQ(countdown.remaining(), 0);
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(told, 1 + 5 + 1 + 3);
}
