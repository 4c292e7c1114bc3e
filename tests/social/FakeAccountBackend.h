#pragma once

#include "runtime/CredentialStore.h"
#include "runtime/VirtualScheduler.h"
#include "social/AccountBackend.h"
#include "social/SocialStorage.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

namespace vorpin::test {

// An in-memory backend on virtual time: accounts by address, the profile and name-request
// rows, the app_settings rows; each call takes `latencyMs` and is logged by name. A failure
// can be set for any call by name. The session lives in the credential store as the real
// client keeps it.
class FakeAccountBackend final : public social::AccountBackend {
public:
    FakeAccountBackend(VirtualScheduler& clock, MemoryCredentialStore& credentials)
        : clock_(clock), credentials_(credentials) {}

    struct Account {
        QString password;
        QString userId;
    };

    QString loginEmailDomain() const override { return QStringLiteral("users.test.example"); }

    QCoro::Task<bool> hasStoredSession() override;
    QCoro::Task<social::Answer<social::AuthAnswer>> signUp(QString email, QString password) override;
    QCoro::Task<social::Answer<social::AuthAnswer>> signIn(QString email, QString password) override;
    QCoro::Task<std::optional<QString>> currentUserId() override;
    QCoro::Task<std::optional<QString>> sessionUserId() override;
    QCoro::Task<social::Answer<social::Done>> signOutThisDevice() override;
    QCoro::Task<> forgetSession() override;
    QCoro::Task<social::Answer<std::optional<QJsonObject>>> findProfileId(QString userId) override;
    QCoro::Task<social::Answer<social::Done>> insertProfile(QString userId) override;
    QCoro::Task<social::Answer<QJsonObject>> readProfile(QString userId) override;
    QCoro::Task<social::Answer<social::Done>> updateProfile(QString userId, QJsonObject columns) override;
    QCoro::Task<social::Answer<QJsonValue>> myFriendCode() override;
    QCoro::Task<social::Answer<social::Done>> deleteMyAccount() override;
    QCoro::Task<social::Answer<social::Done>> deleteAppSettings(QString userId) override;
    QCoro::Task<social::Answer<std::optional<QJsonObject>>> readNameRequest(QString userId) override;
    QCoro::Task<social::Answer<social::Done>> upsertNameRequest(QString userId, QString name) override;

    static social::BackendError error(const char* message, const char* code) {
        social::BackendError error;
        error.message = QString::fromLatin1(message);
        error.code = QString::fromLatin1(code);
        return error;
    }

    // Makes an account whose session is stored on this device, as after an earlier run.
    QString seedSignedIn() {
        const QString id = QStringLiteral("user-seeded");
        profiles.insert(id, QJsonObject{{QStringLiteral("id"), id},
                                        {QStringLiteral("anon_number"), 7},
                                        {QStringLiteral("display_name"), QJsonValue::Null},
                                        {QStringLiteral("publish_profiles"), true},
                                        {QStringLiteral("sync_app_settings"), true}});
        credentials_.entries.insert(social::SESSION_STORAGE_KEY, id);
        return id;
    }

    QHash<QString, Account> accounts;
    QHash<QString, QJsonObject> profiles;
    QHash<QString, QJsonObject> nameRequests;
    QHash<QString, QJsonObject> appSettings;
    QHash<QString, social::BackendError> failures; // by call name
    QStringList calls;
    QJsonObject lastUpdate;
    bool signUpWithoutSession = false;
    bool dropNameRequests = false;
    qint64 latencyMs = 100;

private:
    QCoro::Task<> enter(const char* name);
    std::optional<social::BackendError> failure(const char* name) const {
        const auto found = failures.constFind(QString::fromLatin1(name));
        if (found == failures.constEnd())
            return std::nullopt;
        return *found;
    }
    QCoro::Task<> startSession(QString userId);

    VirtualScheduler& clock_;
    MemoryCredentialStore& credentials_;
};

} // namespace vorpin::test
