/*
 * Drives the "Is this your rig?" dialog. Rig patches reach onPatch, which closes a question left
 * from an old connection and then calls check. check gives up when Social is off, there is no link
 * identity or post-connect syncing runs, and it runs consider at most once per connection id.
 * consider opens a Question only for a rig that is not ignored and not owned, and only while the
 * same connection and generation are still current. answerYes claims the rig, fires the claimed
 * hook and uploads that connection. answerNo and answerNever mark the serial ignored. Each change
 * of content notifies the observers, and toJson renders the dialog.
 */
#include "socialsync/ClaimQuestion.h"

#include "runtime/Spawn.h"
#include "social/DisplayFormats.h"
#include "social/SocialDevices.h"
#include "socialsync/SocialSync.h"

namespace vorpin::socialsync {
ClaimQuestion::ClaimQuestion(rig::RigFacade& rig, social::SocialDevices& devices, SocialSync& sync, Hooks hooks)
    : rig_(rig), devices_(devices), sync_(sync), hooks_(std::move(hooks)), watched_(watchedOf(rig.getState())) {
    observer_ = rig_.addStateObserver([this](const rig::RigStatePatch& patch) { onPatch(patch); });
}

ClaimQuestion::~ClaimQuestion() {
    *alive_ = false;
    rig_.removeStateObserver(observer_);
}

ClaimQuestion::Watched ClaimQuestion::watchedOf(const rig::RigState& s) {
    return {s.connected, s.connectionId, s.linkA3, s.linkSerial, s.postConnectSyncing};
}

// Only a change of a watched value counts: the rig re-sends some of them with the same value
// while the ownership check runs, and that must not cancel the check.
void ClaimQuestion::onPatch(const rig::RigStatePatch& patch) {
    if (!patch.connected && !patch.connectionId && !patch.linkA3 && !patch.linkSerial && !patch.postConnectSyncing)
        return;
    const rig::RigState& state = rig_.getState();
    Watched now = watchedOf(state);
    if (now == watched_)
        return;
    watched_ = std::move(now);
    // The question belongs to one connection.
    if (question_ && (!state.connected || state.connectionId != question_->connectionId))
        close();
    check();
}

bool ClaimQuestion::isCurrent(int generation, int connectionId) const {
    const rig::RigState& state = rig_.getState();
    return generation == generation_ && state.connected && state.connectionId == connectionId;
}

void ClaimQuestion::check() {
    // The generation is bumped before the early returns, so a consider still in flight is
    // invalidated even when this call starts nothing.
    const int generation = ++generation_;
    const rig::RigState state = rig_.getState();
    if (!hooks_.socialOn() || !linkIdentity(state) || state.postConnectSyncing)
        return;
    // A repeated patch on a connection already looked at does not ask again.
    if (considered_ == state.connectionId)
        return;
    considered_ = state.connectionId;
    spawn(consider(generation, state), QStringLiteral("claim question"));
}

// A failure forgets the connection, so that the next change of the watched fields tries again;
// a check that a newer one replaced opens nothing.
QCoro::Task<> ClaimQuestion::consider(int generation, rig::RigState state) {
    // A copy of the alive flag lets each resume after an await see whether this object was
    // destroyed meanwhile.
    const auto alive = alive_;
    const auto rig = linkIdentity(state);
    if (!hooks_.configured() || !co_await hooks_.signedIn() || !*alive)
        co_return;
    if (devices_.isRigIgnored(rig->serial))
        co_return;
    const auto owned = co_await devices_.ownedDevice(*rig);
    if (!*alive)
        co_return;
    // owned is a result: failing means the lookup itself failed, while value() true means the rig
    // is already the account's.
    if (!owned) {
        // The id is reset only if it still names this connection, so a newer connection's mark is
        // left alone.
        if (considered_ == state.connectionId)
            considered_.reset();
        co_return;
    }
    // Checked after the await: a newer check or a reconnect while the lookup ran must not open the
    // dialog.
    if (owned.value() || !isCurrent(generation, state.connectionId))
        co_return;
    question_ = Question{state.connectionId, rig->name, rig->type, rig->serial};
    changed();
}

// Skips the ignore, sign-in and once-per-connection checks that consider applies, and opens for
// whatever rig is linked now.
void ClaimQuestion::ask() {
    const rig::RigState& state = rig_.getState();
    const auto rig = linkIdentity(state);
    if (!rig)
        return;
    question_ = Question{state.connectionId, rig->name, rig->type, rig->serial};
    adding_ = false;
    changed();
}

void ClaimQuestion::setHeld(bool held) {
    if (held_ == held)
        return;
    held_ = held;
    // Holding only changes whether the dialog shows, so observers hear of it only when there is a
    // question.
    if (question_)
        changed();
}

void ClaimQuestion::close() {
    question_.reset();
    adding_ = false;
    changed();
}

QCoro::Task<> ClaimQuestion::answerYes() {
    // Rejects a second Yes while a claim is in flight.
    if (!question_ || adding_)
        co_return;
    const auto alive = alive_;
    // The question is copied because it may be closed or replaced while the claim awaits.
    const Question asked = *question_;
    adding_ = true;
    changed();
    const social::RigIdentity rig{asked.name, asked.type, asked.serial};
    const auto claimed = co_await devices_.claimRig(rig);
    if (!*alive)
        co_return;
    adding_ = false;
    if (!claimed) {
        // question_ is left as it was, so the dialog stays up with Yes enabled again.
        changed(); // stays open for another try
        co_return;
    }
    // Only the question from the claimed connection is closed; one opened for a newer connection
    // stays.
    if (question_ && question_->connectionId == asked.connectionId)
        close();
    hooks_.claimed();
    const rig::RigState& state = rig_.getState();
    // The follow-up upload runs only if the same connection is still up.
    if (!state.connected || state.connectionId != asked.connectionId)
        co_return;
    // Unlike AutoSync's check, this one ignores generations and tracks only the alive flag and the
    // connection id.
    StillCurrent current = [this, alive, connectionId = asked.connectionId] {
        return *alive && rig_.getState().connectionId == connectionId;
    };
    spawn(syncQuietly(sync_, state, {true, std::move(current)}), QStringLiteral("upload after claim"));
}

void ClaimQuestion::answerNo() {
    if (!question_ || adding_)
        return;
    // Compared with answerNever, only the flag passed to ignoreRig differs.
    devices_.ignoreRig(question_->serial, false);
    close();
}

void ClaimQuestion::answerNever() {
    if (!question_ || adding_)
        return;
    devices_.ignoreRig(question_->serial, true);
    close();
}

QJsonObject ClaimQuestion::toJson() const {
    // A held question and no question both render as closed.
    if (!isShowing())
        return {{QStringLiteral("open"), false}};
    return {
        {QStringLiteral("open"), true},
        {QStringLiteral("title"), QStringLiteral("Is this your rig?")},
        {QStringLiteral("rigName"), question_->name && !question_->name->trimmed().isEmpty()
                                        ? *question_->name
                                        : social::modelLabel(question_->type)},
        {QStringLiteral("body"), QStringLiteral("Yes adds its sessions to your stats.")},
        {QStringLiteral("yesLabel"), adding_ ? QStringLiteral("Adding…") : QStringLiteral("Yes")},
        {QStringLiteral("noLabel"), QStringLiteral("No")},
        {QStringLiteral("neverLabel"), QStringLiteral("Don't ask for this rig")},
        {QStringLiteral("busy"), adding_},
    };
}

} // namespace vorpin::socialsync
