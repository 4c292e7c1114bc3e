/*
 * Manages this device's account: creating one from a fresh recovery code, signing in with a typed
 * code, loading the identity, changing privacy and display-name requests, and signing out or
 * deleting. Sign-up and sign-in both end in finishSignIn, which stores the code in the credential
 * store, makes sure a profile row exists and reloads the identity. loadIdentity mirrors the
 * sync-settings choice into the key-value store, and forgetThisDevice clears that choice together
 * with the stored code. Backend errors come back as failed Results carrying display text.
 */
#include "social/SocialAccount.h"

#include "runtime/CredentialStore.h"
#include "runtime/KeyValueStore.h"
#include "social/DisplayName.h"
#include "social/ErrorDisplay.h"
#include "social/SocialStorage.h"

#include <QDebug>

namespace vorpin::social {
namespace {

const QString NOT_SIGNED_IN = QStringLiteral("Not signed in.");

// Backend errors are matched on their message text, ignoring case, to pick clearer texts for known
// cases.
bool mentions(const BackendError& error, const char* words) {
    return error.message.contains(QLatin1String(words), Qt::CaseInsensitive);
}

} // namespace

SocialAccount::SocialAccount(AccountBackend& backend, KeyValueStore& store, CredentialStore& credentials,
                             RandomByte random)
    : backend_(backend), store_(store), credentials_(credentials), random_(std::move(random)) {}

QCoro::Task<Result<std::optional<SocialIdentity>>> SocialAccount::getIdentity() {
    // Without a stored session no request is made, and the answer is an empty identity rather than
    // a failure.
    const bool stored = co_await backend_.hasStoredSession();
    if (!stored)
        co_return Result<std::optional<SocialIdentity>>::ok(std::nullopt);
    auto identity = co_await loadIdentity();
    co_return identity;
}

QCoro::Task<Result<std::optional<SocialIdentity>>> SocialAccount::loadIdentity() {
    using Out = Result<std::optional<SocialIdentity>>;
    const std::optional<QString> userId = co_await backend_.currentUserId();
    // No current user also gives an empty identity rather than a failure.
    if (!userId)
        co_return Out::ok(std::nullopt);
    const Answer<QJsonObject> row = co_await backend_.readProfile(*userId);
    if (row.error)
        co_return displayedFailure<std::optional<SocialIdentity>>(*row.error);
    // The friend code is a second request after the profile. Both must succeed, and either error
    // fails the whole load.
    const Answer<QJsonValue> code = co_await backend_.myFriendCode();
    if (code.error)
        co_return displayedFailure<std::optional<SocialIdentity>>(*code.error);
    SocialIdentity identity = identityFromProfile(*row.data, *code.data);
    // Each successful load rewrites the stored sync flag as "1" or "0", keeping it in step with
    // the profile.
    store_.set(SOCIAL_SETTINGS_SYNC_KEY, identity.syncAppSettings ? QStringLiteral("1") : QStringLiteral("0"));
    co_return Out::ok(std::move(identity));
}

// The backend may have made the row already; a row that appeared meanwhile (unique violation)
// is as good as one this call made.
QCoro::Task<Status> SocialAccount::ensureProfileRow(QString userId) {
    const Answer<std::optional<QJsonObject>> found = co_await backend_.findProfileId(userId);
    // A failed lookup is not fatal: the insert is tried anyway and decides the outcome.
    if (!found.error && found.data && *found.data)
        co_return Status::ok();
    const Answer<Done> inserted = co_await backend_.insertProfile(userId);
    // Only the unique-violation code counts as success; any other insert error fails with its
    // display text.
    if (inserted.error && inserted.error->code != QLatin1String("23505"))
        co_return Status::fail(errorDisplayText(*inserted.error));
    co_return Status::ok();
}

QCoro::Task<Result<SocialIdentity>> SocialAccount::finishSignIn(QString code, QString userId, QString noProfileText) {
    // The code is written before the profile work. A failed write only logs a warning, so sign-in
    // still succeeds without a saved code.
    const Status kept = co_await credentials_.write(SOCIAL_RECOVERY_KEY, code);
    if (!kept)
        // The store's own text is left out: nothing near the recovery code goes to the log.
        qWarning() << "[social] the system's credential store did not keep the recovery code";
    const Status row = co_await ensureProfileRow(userId);
    if (!row)
        co_return Result<SocialIdentity>::fail(row.error());
    auto identity = co_await loadIdentity();
    if (!identity)
        co_return Result<SocialIdentity>::fail(identity.error());
    // A load that succeeded but found no user fails with the caller's text.
    if (!identity.value())
        co_return Result<SocialIdentity>::fail(noProfileText);
    co_return Result<SocialIdentity>::ok(*identity.value());
}

QCoro::Task<Result<NewAccount>> SocialAccount::createAccount() {
    // random_ is the injected byte source, so tests can produce a known code.
    const QString code = generateRecoveryCode(random_);
    const Answer<AuthAnswer> answer =
        co_await backend_.signUp(loginAddress(code, backend_.loginEmailDomain()), compactRecoveryCode(code));
    if (answer.error) {
        // An existing registration here means the generated code's address matched an account that
        // already exists.
        if (mentions(*answer.error, "already registered"))
            co_return Result<NewAccount>::fail(
                QStringLiteral("Code collision, freak accident. Try turning it on again."));
        co_return displayedFailure<NewAccount>(*answer.error);
    }
    if (!answer.data->userId)
        co_return Result<NewAccount>::fail(QStringLiteral("Sign up returned no user."));
    // A user without a session means the backend still wants email confirmation, which this flow
    // cannot give.
    if (!answer.data->hasSession)
        co_return Result<NewAccount>::fail(
            QStringLiteral("Supabase is still asking for email confirmation. Turn off 'Confirm email' under "
                           "Authentication and try again."));
    auto identity = co_await finishSignIn(code, *answer.data->userId,
                                          QStringLiteral("Account created but the profile didn't load."));
    if (!identity)
        co_return Result<NewAccount>::fail(identity.error());
    // The plain code is returned alongside the identity so the caller can show it.
    co_return Result<NewAccount>::ok(NewAccount{identity.value(), code});
}

QCoro::Task<Result<SocialIdentity>> SocialAccount::signInWithRecoveryCode(QString input) {
    // Validity is checked before normalizing, so input with fewer than 20 alphabet symbols fails
    // without any request.
    if (!isValidRecoveryCode(input))
        co_return Result<SocialIdentity>::fail(QStringLiteral("A recovery code is 20 characters."));
    const QString code = normalizeRecoveryCode(input);
    const Answer<AuthAnswer> answer =
        co_await backend_.signIn(loginAddress(code, backend_.loginEmailDomain()), compactRecoveryCode(code));
    if (answer.error) {
        if (mentions(*answer.error, "invalid login credentials"))
            co_return Result<SocialIdentity>::fail(QStringLiteral("No account for that code. Check it and try again."));
        co_return displayedFailure<SocialIdentity>(*answer.error);
    }
    if (!answer.data->userId)
        co_return Result<SocialIdentity>::fail(QStringLiteral("Sign in returned no user."));
    auto identity =
        co_await finishSignIn(code, *answer.data->userId, QStringLiteral("Signed in but the profile didn't load."));
    co_return identity;
}

// Turning sync off removes the cloud copy before the choice is stored, so no device downloads
// it again; turning it on uploads this device's settings once the choice is stored.
QCoro::Task<Result<SocialIdentity>> SocialAccount::updatePrivacy(PrivacyChanges changes) {
    const std::optional<QString> userId = co_await backend_.currentUserId();
    if (!userId)
        co_return Result<SocialIdentity>::fail(NOT_SIGNED_IN);
    // valueOf is empty when the change leaves sync alone. Comparing with false and true skips that
    // case, so neither the delete nor the upload runs.
    const std::optional<bool> sync = changes.valueOf(Privacy::SyncAppSettings);
    if (sync == false) {
        const Answer<Done> removed = co_await backend_.deleteAppSettings(*userId);
        if (removed.error)
            co_return displayedFailure<SocialIdentity>(*removed.error);
    }
    const Answer<Done> updated = co_await backend_.updateProfile(*userId, changes.columns());
    if (updated.error)
        co_return displayedFailure<SocialIdentity>(*updated.error);
    // The upload runs only when a hook is set, and only after the profile update has stored the
    // choice.
    if (sync == true && settingsUpload_)
        co_await settingsUpload_();
    auto identity = co_await loadIdentity();
    if (!identity)
        co_return Result<SocialIdentity>::fail(identity.error());
    if (!identity.value())
        co_return Result<SocialIdentity>::fail(QStringLiteral("Saved, but the profile didn't reload."));
    co_return Result<SocialIdentity>::ok(*identity.value());
}

QCoro::Task<> SocialAccount::forgetThisDevice() {
    const Status removed = co_await credentials_.remove(SOCIAL_RECOVERY_KEY);
    // As with the write, a failure only logs a warning, and the sync flag is removed either way.
    if (!removed)
        qWarning() << "[social] the system's credential store did not remove the recovery code";
    store_.remove(SOCIAL_SETTINGS_SYNC_KEY);
}

QCoro::Task<Status> SocialAccount::signOutDevice() {
    const Answer<Done> out = co_await backend_.signOutThisDevice();
    // A failed sign-out returns early, leaving the stored code and sync flag on the device.
    if (out.error)
        co_return Status::fail(errorDisplayText(*out.error));
    co_await forgetThisDevice();
    co_return Status::ok();
}

// Once the account is gone, a sign-out that fails (no network) must not leave this device
// holding a session of a deleted account: the session is then dropped locally.
QCoro::Task<Status> SocialAccount::deleteAccount() {
    const Answer<Done> deleted = co_await backend_.deleteMyAccount();
    if (deleted.error)
        co_return Status::fail(errorDisplayText(*deleted.error));
    const Answer<Done> out = co_await backend_.signOutThisDevice();
    // Here a failed sign-out still drops the session locally, and the device data is cleared in
    // both cases.
    if (out.error)
        co_await backend_.forgetSession();
    co_await forgetThisDevice();
    co_return Status::ok();
}

QCoro::Task<std::optional<QString>> SocialAccount::readRecoveryCode() {
    const auto code = co_await credentials_.read(SOCIAL_RECOVERY_KEY);
    // Any read failure gives nothing, with no reason passed on.
    if (!code.isOk())
        co_return std::nullopt;
    co_return code.value();
}

// Row security answers only the signed-in user's row, so the session's user is enough here and
// the read costs one request.
QCoro::Task<Result<std::optional<NameRequest>>> SocialAccount::loadNameRequest() {
    using Out = Result<std::optional<NameRequest>>;
    const std::optional<QString> userId = co_await backend_.sessionUserId();
    if (!userId)
        co_return Out::ok(std::nullopt);
    const Answer<std::optional<QJsonObject>> row = co_await backend_.readNameRequest(*userId);
    if (row.error)
        co_return displayedFailure<std::optional<NameRequest>>(*row.error);
    // A missing row means no request exists, which is not an error.
    if (!*row.data)
        co_return Out::ok(std::nullopt);
    co_return Out::ok(nameRequestFromRow(**row.data));
}

QCoro::Task<Result<NameRequest>> SocialAccount::requestDisplayName(QString name) {
    // The name is checked before any request, and an invalid one fails with the validator's text.
    if (const auto broken = validateDisplayName(name))
        co_return Result<NameRequest>::fail(*broken);
    const std::optional<QString> userId = co_await backend_.currentUserId();
    if (!userId)
        co_return Result<NameRequest>::fail(NOT_SIGNED_IN);
    // The trimmed name is stored, then read back so the result shows the row as the backend holds
    // it.
    const Answer<Done> saved = co_await backend_.upsertNameRequest(*userId, name.trimmed());
    if (saved.error)
        co_return displayedFailure<NameRequest>(*saved.error);
    const Answer<std::optional<QJsonObject>> row = co_await backend_.readNameRequest(*userId);
    if (row.error)
        co_return displayedFailure<NameRequest>(*row.error);
    if (!*row.data)
        co_return Result<NameRequest>::fail(QStringLiteral("Request saved but didn't load back."));
    co_return Result<NameRequest>::ok(nameRequestFromRow(**row.data));
}

} // namespace vorpin::social
