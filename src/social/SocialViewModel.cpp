/*
 * Drives the Social view's panes. open() resets the state and asks the account for an identity,
 * and the actions then move pane_ and tab_ between gate, restore, show-code and signed-in. Each
 * asynchronous action copies alive_ and generation_ before awaiting and checks both afterwards, so
 * a result that lands after destruction, or after the view was closed or reopened, is dropped. The
 * embedded profile model reaches back through hooks to read and replace identity_ and to report a
 * sign-out. Every state change ends in changed(), which tells observers to read toJson() again.
 */
#include "social/SocialViewModel.h"

#include "runtime/KeyValueStore.h"
#include "runtime/Spawn.h"
#include "social/RecoveryCode.h"
#include "social/SocialAccount.h"
#include "social/SocialStorage.h"

namespace vorpin::social {
namespace {

// Gives the page JSON null when there is no text, so it never has to test for a missing key.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue::Null;
}

// Maps each pane to the key the page switches on. The return after the switch only catches a value
// outside the enum, and it answers the gate.
const char* paneName(SocialViewModel::Pane pane) {
    switch (pane) {
    case SocialViewModel::Pane::NotConfigured:
        return "notConfigured";
    case SocialViewModel::Pane::Checking:
        return "checking";
    case SocialViewModel::Pane::Gate:
        return "gate";
    case SocialViewModel::Pane::Restore:
        return "restore";
    case SocialViewModel::Pane::ShowCode:
        return "showCode";
    case SocialViewModel::Pane::SignedIn:
        return "signedIn";
    }
    return "gate";
}

} // namespace

// The profile hooks close over this object. An identity change on the Account tab replaces
// identity_ here, and a sign-out there runs signedOut(). copyText reads hooks_ when it is called,
// not when it is built. busy_ and copied_ call changed(), so their own updates reach observers.
SocialViewModel::SocialViewModel(SocialAccount& account, KeyValueStore& store, Scheduler& scheduler,
                                 SocialViewHooks hooks)
    : account_(account), store_(store), hooks_(std::move(hooks)), busy_([this] { changed(); }),
      copied_(scheduler, COPIED_FEEDBACK_MS, [this] { changed(); }),
      profile_(account, scheduler,
               SocialProfileModel::Hooks{
                   .identity = [this]() -> const std::optional<SocialIdentity>& { return identity_; },
                   .identityChanged =
                       [this](SocialIdentity identity) {
                           identity_ = std::move(identity);
                           changed();
                       },
                   .signedOut = [this] { signedOut(); },
                   .copyText = [this](const QString& text) { return hooks_.copyText(text); },
                   .changed = [this] { changed(); },
               }) {}

// Suspended coroutines hold a copy of this flag. Once it is cleared, any that resume return before
// touching members.
SocialViewModel::~SocialViewModel() {
    *alive_ = false;
}

// Derives the shown pane in priority order: missing backend settings beat everything, a running
// check beats the stored pane, and a signed-in pane with no identity falls back to the gate. For
// example, pane_ SignedIn with identity_ empty reads as Gate.
SocialViewModel::Pane SocialViewModel::pane() const {
    if (!hooks_.configured())
        return Pane::NotConfigured;
    if (checking_)
        return Pane::Checking;
    if (pane_ == Pane::SignedIn && !identity_)
        return Pane::Gate;
    return pane_;
}

// A failed check is silent: the gate shows, and Social stays on for the rest of the app when a
// session is kept.
QCoro::Task<> SocialViewModel::open() {
    // The copies are taken before the await. A later open() or close() bumps generation_, so only
    // the latest call applies its result.
    const auto alive = alive_;
    const int generation = ++generation_;
    open_ = true;
    pane_ = Pane::Gate;
    tab_ = Tab::Board;
    identity_.reset();
    newCode_.clear();
    restoreInput_.clear();
    busy_.clearError();
    copied_.clear();
    // A check starts only when the backend is configured. Otherwise pane() reports NotConfigured
    // and no request is sent.
    checking_ = hooks_.configured();
    changed();
    if (!checking_)
        co_return;
    // The answer can be an error or an ok holding an empty optional. Either way the gate stays
    // shown and no error is set.
    auto identity = co_await account_.getIdentity();
    if (!*alive || generation != generation_)
        co_return;
    checking_ = false;
    // Social is marked on only once an account is confirmed. Entering the signed-in pane then
    // opens whichever tab is current.
    if (identity && identity.value()) {
        markEnabled();
        enterSignedIn(*identity.value());
    }
    changed();
}

// A second close() on a closed view does nothing. Bumping generation_ drops the results of a
// pending open, turnOn or signIn. leaves_ counts each real exit, so leaveCount() shows that a new
// one happened.
void SocialViewModel::close() {
    if (!open_)
        return;
    open_ = false;
    ++generation_;
    checking_ = false;
    ++leaves_;
    if (hooks_.left)
        hooks_.left();
    changed();
}

void SocialViewModel::markEnabled() {
    store_.set(SOCIAL_ENABLED_KEY, QStringLiteral("1"));
}

// Reopens the current tab's content: the profile model as a detached task, or the board through
// its open hook when one is set.
void SocialViewModel::enterSignedIn(SocialIdentity identity) {
    identity_ = std::move(identity);
    pane_ = Pane::SignedIn;
    if (tab_ == Tab::Profile)
        spawnProfile();
    else
        openBoard();
}

void SocialViewModel::openBoard() {
    if (board_.open)
        board_.open();
}

// The profile load runs detached under a name, and the view does not wait for it.
void SocialViewModel::spawnProfile() {
    spawn(profile_.open(), QStringLiteral("social profile"));
}

// Acts only on the gate pane; the creation runs through the busy line, and an empty result stops
// the method there.
QCoro::Task<> SocialViewModel::turnOn() {
    if (pane() != Pane::Gate)
        co_return;
    const auto alive = alive_;
    const int generation = generation_;
    auto create = [this] { return account_.createAccount(); };
    const auto made = co_await busy_.run<NewAccount>(create);
    if (!*alive || !made)
        co_return;
    // The flag is written before the generation check, because the account now exists even if the
    // view was closed meanwhile. Only the screen update is skipped for a stale generation.
    markEnabled();
    if (generation != generation_)
        co_return;
    // The new recovery code lives only in newCode_ until codeSaved() clears it. The show-code pane
    // shows it next to the privacy toggles.
    identity_ = made->identity;
    newCode_ = made->recoveryCode;
    copied_.clear();
    pane_ = Pane::ShowCode;
    changed();
}

// Switching between gate and restore is refused while an operation runs, so the pane does not
// change under it.
void SocialViewModel::showRestore() {
    if (pane() != Pane::Gate || busy_.busy())
        return;
    busy_.clearError();
    pane_ = Pane::Restore;
    changed();
}

void SocialViewModel::showGate() {
    if (pane() != Pane::Restore || busy_.busy())
        return;
    busy_.clearError();
    pane_ = Pane::Gate;
    changed();
}

// Storing the normalized form means toJson's canSignIn and signIn() judge the same text the field
// shows.
QString SocialViewModel::setRestoreInput(const QString& text) {
    restoreInput_ = normalizeRecoveryCode(text);
    changed();
    return restoreInput_;
}

// The input is copied before the await, so later edits to the field do not change what is sent. As
// in turnOn, the enabled flag is written even for a stale generation.
QCoro::Task<> SocialViewModel::signIn() {
    if (pane() != Pane::Restore || !isValidRecoveryCode(restoreInput_))
        co_return;
    const auto alive = alive_;
    const int generation = generation_;
    const QString input = restoreInput_;
    auto enter = [this, input] { return account_.signInWithRecoveryCode(input); };
    const auto identity = co_await busy_.run<SocialIdentity>(enter);
    if (!*alive || !identity)
        co_return;
    markEnabled();
    if (generation != generation_)
        co_return;
    restoreInput_.clear();
    enterSignedIn(*identity);
    changed();
}

// Does nothing without a new code. On a failed copy, the message asks the user to copy the code by
// hand.
void SocialViewModel::copyNewCode() {
    if (!newCode_.isEmpty())
        copyWithFeedback(hooks_.copyText, newCode_, copied_, busy_,
                         QStringLiteral("Couldn't copy. Select the code and copy it by hand."));
}

// Leaving the show-code pane always lands on the Board tab. identity_ is set here, because turnOn
// assigns it before switching to ShowCode.
void SocialViewModel::codeSaved() {
    if (pane() != Pane::ShowCode)
        return;
    busy_.clearError();
    newCode_.clear();
    tab_ = Tab::Board;
    enterSignedIn(*identity_);
    changed();
}

// Ignored outside the signed-in pane and for the tab already shown, so a repeat tap does not
// reload the profile.
void SocialViewModel::selectTab(Tab tab) {
    if (pane() != Pane::SignedIn || tab == tab_)
        return;
    tab_ = tab;
    if (tab_ == Tab::Profile)
        spawnProfile();
    else
        openBoard();
    changed();
}

// On the signed-in pane the profile model handles the change. On the show-code pane it goes
// straight to the account, and the answered identity replaces identity_ so the toggles redraw. On
// any other pane nothing happens.
QCoro::Task<> SocialViewModel::setPrivacy(Privacy field, bool value) {
    if (pane() == Pane::SignedIn) {
        co_await profile_.setPrivacy(field, value);
        co_return;
    }
    if (pane() != Pane::ShowCode)
        co_return;
    const auto alive = alive_;
    // A change set with exactly one entry: this field and its new value.
    auto update = [this, field, value] { return account_.updatePrivacy(PrivacyChanges{{{field, value}}}); };
    const auto identity = co_await busy_.run<SocialIdentity>(update);
    if (!*alive || !identity)
        co_return;
    identity_ = *identity;
    changed();
}

// After signing out or deleting the account (from the Profile screen).
void SocialViewModel::signedOut() {
    // Reached through the profile model's signedOut hook. Removing the enabled flag makes
    // isSocialOn fall back to checking for a kept session.
    if (hooks_.clearSyncState)
        hooks_.clearSyncState();
    store_.remove(SOCIAL_ENABLED_KEY);
    identity_.reset();
    pane_ = Pane::Gate;
    tab_ = Tab::Board;
    changed();
}

// The common fields are always present. Code, copy label and privacy appear only on the show-code
// pane, and tab, loading and content only when signed in. For example, signed in on the Profile
// tab, loading mirrors the profile model and board is left out.
QJsonObject SocialViewModel::toJson() const {
    const Pane shown = pane();
    const bool busy = busy_.busy();
    QJsonObject out{
        {QStringLiteral("pane"), QLatin1String(paneName(shown))},
        {QStringLiteral("busy"), busy},
        {QStringLiteral("error"), orNull(busy_.error())},
        {QStringLiteral("turnOnLabel"), busy ? QStringLiteral("Setting up…") : QStringLiteral("Turn on Social")},
        {QStringLiteral("restoreInput"), restoreInput_},
        {QStringLiteral("canSignIn"), !busy && isValidRecoveryCode(restoreInput_)},
        {QStringLiteral("signInLabel"), busy ? QStringLiteral("Signing in…") : QStringLiteral("Sign in")},
    };
    if (shown == Pane::ShowCode) {
        out.insert(QStringLiteral("code"), newCode_);
        out.insert(QStringLiteral("copyLabel"), copied_.text().value_or(QStringLiteral("Copy code")));
        out.insert(QStringLiteral("privacy"), privacyToggles(*identity_, busy));
    }
    if (shown == Pane::SignedIn) {
        out.insert(QStringLiteral("tab"), tab_ == Tab::Board ? QStringLiteral("board") : QStringLiteral("profile"));
        out.insert(QStringLiteral("loading"), tab_ == Tab::Profile && profile_.loading());
        if (tab_ == Tab::Board && board_.toJson)
            out.insert(QStringLiteral("board"), board_.toJson());
        if (tab_ == Tab::Profile)
            out.insert(QStringLiteral("profile"), profile_.toJson());
    }
    return out;
}

} // namespace vorpin::social
