/*
 * Declares the account interface's implementation over the shared backend client. It holds only
 * references: to the provider that makes the client and to the credential store used for session
 * checks and for forgetting the session. Both must outlive this object, and every operation except
 * loginEmailDomain is a coroutine.
 */
#pragma once

#include "social/AccountBackend.h"

namespace vorpin {
class CredentialStore;
}

namespace vorpin::social {

class SupabaseClient;
class SupabaseProvider;

// The account's operations over the shared backend client. Asking whether a session is kept
// reads the credential store while no client exists, so that looking makes no client and
// sends nothing.
class SupabaseAccountBackend final : public AccountBackend {
public:
    SupabaseAccountBackend(SupabaseProvider& provider, CredentialStore& credentials);

    QString loginEmailDomain() const override;
    QCoro::Task<bool> hasStoredSession() override;
    QCoro::Task<Answer<AuthAnswer>> signUp(QString email, QString password) override;
    QCoro::Task<Answer<AuthAnswer>> signIn(QString email, QString password) override;
    QCoro::Task<std::optional<QString>> currentUserId() override;
    QCoro::Task<std::optional<QString>> sessionUserId() override;
    QCoro::Task<Answer<Done>> signOutThisDevice() override;
    QCoro::Task<> forgetSession() override;
    QCoro::Task<Answer<std::optional<QJsonObject>>> findProfileId(QString userId) override;
    QCoro::Task<Answer<Done>> insertProfile(QString userId) override;
    QCoro::Task<Answer<QJsonObject>> readProfile(QString userId) override;
    QCoro::Task<Answer<Done>> updateProfile(QString userId, QJsonObject columns) override;
    QCoro::Task<Answer<QJsonValue>> myFriendCode() override;
    QCoro::Task<Answer<Done>> deleteMyAccount() override;
    QCoro::Task<Answer<Done>> deleteAppSettings(QString userId) override;
    QCoro::Task<Answer<std::optional<QJsonObject>>> readNameRequest(QString userId) override;
    QCoro::Task<Answer<Done>> upsertNameRequest(QString userId, QString name) override;

private:
    // Awaits the provider's client, which is null when the backend is not configured. Every
    // operation except loginEmailDomain, hasStoredSession and forgetSession goes through it.
    QCoro::Task<SupabaseClient*> client();

    SupabaseProvider& provider_;
    CredentialStore& credentials_;
};

} // namespace vorpin::social
