#pragma once

#include "runtime/Result.h"
#include "social/AccountBackend.h"
#include "social/RecoveryCode.h"
#include "social/SocialIdentity.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vorpin {
class CredentialStore;
class KeyValueStore;
} // namespace vorpin

namespace vorpin::social {

struct NewAccount {
    SocialIdentity identity;
    QString recoveryCode; // canonical form, to show once
};

// The account of this device: made from a recovery code, signed in with one, its privacy
// choices and display-name request. Failures carry the text a screen shows.
class SocialAccount {
public:
    // Uploads the local application settings once settings sync has been turned on; failures
    // are the hook's own business.
    using SettingsUpload = std::function<QCoro::Task<>()>;

    SocialAccount(AccountBackend& backend, KeyValueStore& store, CredentialStore& credentials,
                  RandomByte random = systemRandomByte());

    void setSettingsUpload(SettingsUpload upload) { settingsUpload_ = std::move(upload); }

    // None without a stored session (and then nothing is sent).
    QCoro::Task<Result<std::optional<SocialIdentity>>> getIdentity();
    QCoro::Task<Result<NewAccount>> createAccount();
    QCoro::Task<Result<SocialIdentity>> signInWithRecoveryCode(QString input);
    QCoro::Task<Result<SocialIdentity>> updatePrivacy(PrivacyChanges changes);
    QCoro::Task<Status> signOutDevice();
    QCoro::Task<Status> deleteAccount();
    QCoro::Task<std::optional<QString>> readRecoveryCode();
    QCoro::Task<Result<std::optional<NameRequest>>> loadNameRequest();
    QCoro::Task<Result<NameRequest>> requestDisplayName(QString name);

private:
    QCoro::Task<Result<std::optional<SocialIdentity>>> loadIdentity();
    QCoro::Task<Status> ensureProfileRow(QString userId);
    QCoro::Task<Result<SocialIdentity>> finishSignIn(QString code, QString userId, QString noProfileText);
    QCoro::Task<> forgetThisDevice();

    AccountBackend& backend_;
    KeyValueStore& store_;
    CredentialStore& credentials_;
    RandomByte random_;
    SettingsUpload settingsUpload_;
};

} // namespace vorpin::social
