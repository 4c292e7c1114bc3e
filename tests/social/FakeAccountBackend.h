/*
 * A test double for the account backend that keeps every account, profile, name-request and
 * app-settings row in public QHash fields. Tests set these fields directly or call seedSignedIn.
 * Most calls first go through enter, which logs the call and waits latencyMs on the
 * VirtualScheduler. They then check `failures` and only after that touch the maps. The signed-in
 * user is just the user id stored under SESSION_STORAGE_KEY in the MemoryCredentialStore. signUp
 * and signIn write it, signOutThisDevice and forgetSession remove it, and currentUserId,
 * sessionUserId and deleteMyAccount read it back.
 */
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
    // Only references are kept, so the scheduler and the credential store must outlive the fake.
    FakeAccountBackend(VirtualScheduler& clock, MemoryCredentialStore& credentials)
        : clock_(clock), credentials_(credentials) {}

    // The value stored in `accounts`, whose key is the email address.
    struct Account {
        QString password;
        QString userId;
    };

    // A fixed string: it takes no virtual time and is not logged.
    QString loginEmailDomain() const override { return QStringLiteral("users.test.example"); }

    // Skips enter and the failure lookup, so it is never logged or delayed and cannot be made to
    // fail. It is true only when the read succeeds and finds an entry.
    QCoro::Task<bool> hasStoredSession() override {
        const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
        co_return session.isOk() && session.value().has_value();
    }

    QCoro::Task<social::Answer<social::AuthAnswer>> signUp(QString email, QString password) override {
        // Logging and latency come before the failure check, so an injected failure still shows in
        // `calls` and still costs latencyMs.
        co_await enter("signUp");
        if (auto e = failure("signUp"))
            co_return social::Answer<social::AuthAnswer>::fail(*e);
        // An email that is already registered is refused, and the account count stays the same.
        if (accounts.contains(email))
            co_return social::Answer<social::AuthAnswer>::fail(error("User already registered", "user_already_exists"));
        // The id comes from the account count after this check: the first sign-up gets "user-1"
        // and the second gets "user-2".
        const QString id = QStringLiteral("user-%1").arg(accounts.size() + 1);
        accounts.insert(email, {password, id});
        // With signUpWithoutSession set, the account is stored but no session is written, and the
        // answer carries false in place of true.
        if (signUpWithoutSession)
            co_return social::Answer<social::AuthAnswer>::ok({id, false});
        co_await startSession(id);
        co_return social::Answer<social::AuthAnswer>::ok({id, true});
    }

    QCoro::Task<social::Answer<social::AuthAnswer>> signIn(QString email, QString password) override {
        co_await enter("signIn");
        if (auto e = failure("signIn"))
            co_return social::Answer<social::AuthAnswer>::fail(*e);
        const auto found = accounts.constFind(email);
        // An unknown email and a wrong password give the same error, so a test cannot tell them
        // apart from the answer.
        if (found == accounts.constEnd() || found->password != password)
            co_return social::Answer<social::AuthAnswer>::fail(
                error("Invalid login credentials", "invalid_credentials"));
        // The session is written before the answer returns, so a caller that resumes can read it
        // at once.
        co_await startSession(found->userId);
        co_return social::Answer<social::AuthAnswer>::ok({found->userId, true});
    }

    QCoro::Task<std::optional<QString>> currentUserId() override {
        co_await enter("currentUser");
        // Registered under "currentUser", not the method's name. An injected failure gives
        // nullopt, the same as having no session.
        if (failure("currentUser"))
            co_return std::nullopt;
        const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
        if (!session.isOk() || !session.value())
            co_return std::nullopt;
        co_return *session.value();
    }

    // Reads the same session as currentUserId but skips enter, so it is not logged, not delayed,
    // and not open to injected failures.
    QCoro::Task<std::optional<QString>> sessionUserId() override {
        const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
        if (!session.isOk() || !session.value())
            co_return std::nullopt;
        co_return *session.value();
    }

    QCoro::Task<social::Answer<social::Done>> signOutThisDevice() override {
        co_await enter("signOut");
        if (auto e = failure("signOut"))
            co_return social::Answer<social::Done>::fail(*e);
        // The result of the removal is not checked, and the call always answers success past the
        // failure check.
        co_await credentials_.remove(social::SESSION_STORAGE_KEY);
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<> forgetSession() override {
        // Logged directly instead of through enter: no latency and no failure lookup, so it cannot
        // be made to fail.
        calls << QStringLiteral("forgetSession");
        co_await credentials_.remove(social::SESSION_STORAGE_KEY);
    }

    QCoro::Task<social::Answer<std::optional<QJsonObject>>> findProfileId(QString userId) override {
        co_await enter("findProfileId");
        if (auto e = failure("findProfileId"))
            co_return social::Answer<std::optional<QJsonObject>>::fail(*e);
        // A missing profile is a successful empty answer here. A found one returns only its id
        // column, not the stored row.
        if (!profiles.contains(userId))
            co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
        QJsonObject row;
        row.insert(QStringLiteral("id"), userId);
        co_return social::Answer<std::optional<QJsonObject>>::ok(row);
    }

    QCoro::Task<social::Answer<social::Done>> insertProfile(QString userId) override {
        co_await enter("insertProfile");
        if (auto e = failure("insertProfile"))
            co_return social::Answer<social::Done>::fail(*e);
        // A second insert for the same user fails with the given code and leaves the first row as
        // it was.
        if (profiles.contains(userId))
            co_return social::Answer<social::Done>::fail(error("duplicate key value", "23505"));
        // anon_number is read from the count before the insert. With an empty map the first
        // profile gets 1000, and after seedSignedIn it gets 1001.
        profiles.insert(userId, QJsonObject{{QStringLiteral("id"), userId},
                                            {QStringLiteral("anon_number"), 1000 + profiles.size()},
                                            {QStringLiteral("display_name"), QJsonValue::Null},
                                            {QStringLiteral("show_on_global"), true},
                                            {QStringLiteral("publish_profiles"), true},
                                            {QStringLiteral("show_device_names"), false},
                                            {QStringLiteral("show_profile_names"), true},
                                            {QStringLiteral("sync_app_settings"), false}});
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<QJsonObject>> readProfile(QString userId) override {
        co_await enter("readProfile");
        if (auto e = failure("readProfile"))
            co_return social::Answer<QJsonObject>::fail(*e);
        // Unlike findProfileId, a missing profile is a failure here.
        if (!profiles.contains(userId))
            co_return social::Answer<QJsonObject>::fail(
                error("Cannot coerce the result to a single JSON object", "PGRST116"));
        co_return social::Answer<QJsonObject>::ok(profiles.value(userId));
    }

    QCoro::Task<social::Answer<social::Done>> updateProfile(QString userId, QJsonObject columns) override {
        co_await enter("updateProfile");
        if (auto e = failure("updateProfile"))
            co_return social::Answer<social::Done>::fail(*e);
        // value() gives an empty object for an unknown user, so updating a missing profile creates
        // a row with only the given columns. Otherwise the given columns overwrite and the rest
        // are kept.
        QJsonObject row = profiles.value(userId);
        for (auto it = columns.begin(); it != columns.end(); ++it)
            row.insert(it.key(), it.value());
        profiles.insert(userId, row);
        // Holds only the columns of the latest update, not the merged row.
        lastUpdate = columns;
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<QJsonValue>> myFriendCode() override {
        co_await enter("myFriendCode");
        if (auto e = failure("myFriendCode"))
            co_return social::Answer<QJsonValue>::fail(*e);
        // The same code is given whatever user is signed in.
        co_return social::Answer<QJsonValue>::ok(QStringLiteral("FRND2345"));
    }

    QCoro::Task<social::Answer<social::Done>> deleteMyAccount() override {
        co_await enter("deleteMyAccount");
        if (auto e = failure("deleteMyAccount"))
            co_return social::Answer<social::Done>::fail(*e);
        // The user comes from the stored session, not from an argument. The session itself is left
        // in place after the rows go.
        const auto session = co_await credentials_.read(social::SESSION_STORAGE_KEY);
        const QString id = session.isOk() ? session.value().value_or(QString()) : QString();
        profiles.remove(id);
        nameRequests.remove(id);
        appSettings.remove(id);
        // erase returns the following iterator, so the loop advances on both branches and removes
        // every account with that user id.
        for (auto it = accounts.begin(); it != accounts.end();)
            it = it->userId == id ? accounts.erase(it) : std::next(it);
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<social::Done>> deleteAppSettings(QString userId) override {
        co_await enter("deleteAppSettings");
        if (auto e = failure("deleteAppSettings"))
            co_return social::Answer<social::Done>::fail(*e);
        appSettings.remove(userId);
        co_return social::Answer<social::Done>::ok({});
    }

    QCoro::Task<social::Answer<std::optional<QJsonObject>>> readNameRequest(QString userId) override {
        co_await enter("readNameRequest");
        if (auto e = failure("readNameRequest"))
            co_return social::Answer<std::optional<QJsonObject>>::fail(*e);
        // dropNameRequests hides stored rows from reads without deleting them, so turning it off
        // makes them visible again.
        if (!nameRequests.contains(userId) || dropNameRequests)
            co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
        co_return social::Answer<std::optional<QJsonObject>>::ok(nameRequests.value(userId));
    }

    QCoro::Task<social::Answer<social::Done>> upsertNameRequest(QString userId, QString name) override {
        co_await enter("upsertNameRequest");
        if (auto e = failure("upsertNameRequest"))
            co_return social::Answer<social::Done>::fail(*e);
        // Replaces the whole row, so a re-request resets status to pending and clears
        // reject_reason.
        nameRequests.insert(userId, QJsonObject{{QStringLiteral("requested_name"), name},
                                                {QStringLiteral("status"), QStringLiteral("pending")},
                                                {QStringLiteral("reject_reason"), QJsonValue::Null}});
        co_return social::Answer<social::Done>::ok({});
    }

    static social::BackendError error(const char* message, const char* code) {
        social::BackendError error;
        error.message = QString::fromLatin1(message);
        error.code = QString::fromLatin1(code);
        return error;
    }

    // Makes an account whose session is stored on this device, as after an earlier run.
    QString seedSignedIn() {
        // The seeded user is not added to `accounts`, so signIn cannot reach it. Its profile also
        // has fewer columns than one from insertProfile.
        const QString id = QStringLiteral("user-seeded");
        profiles.insert(id, QJsonObject{{QStringLiteral("id"), id},
                                        {QStringLiteral("anon_number"), 7},
                                        {QStringLiteral("display_name"), QJsonValue::Null},
                                        {QStringLiteral("publish_profiles"), true},
                                        {QStringLiteral("sync_app_settings"), true}});
        // Written straight into the store's entries, so seeding takes no virtual time and awaits
        // nothing.
        credentials_.entries.insert(social::SESSION_STORAGE_KEY, id);
        return id;
    }

    QHash<QString, Account> accounts;
    QHash<QString, QJsonObject> profiles;
    QHash<QString, QJsonObject> nameRequests;
    // Only ever removed in this class; tests fill it directly.
    QHash<QString, QJsonObject> appSettings;
    // Keys are the names passed to enter and failure, e.g. "currentUser" and "signOut", not always
    // the method names. A set failure stays until the test removes it.
    QHash<QString, social::BackendError> failures; // by call name
    // Names in the order calls started, since enter logs before it sleeps.
    QStringList calls;
    QJsonObject lastUpdate;
    bool signUpWithoutSession = false;
    bool dropNameRequests = false;
    // Virtual milliseconds each call spends in enter.
    qint64 latencyMs = 100;

private:
    QCoro::Task<> enter(const char* name) {
        calls << QString::fromLatin1(name);
        co_await clock_.sleep(latencyMs);
    }
    // Returns a copy of the stored error, so every later call under that name fails too.
    std::optional<social::BackendError> failure(const char* name) const {
        const auto found = failures.constFind(QString::fromLatin1(name));
        if (found == failures.constEnd())
            return std::nullopt;
        return *found;
    }
    // The write's result is not checked.
    QCoro::Task<> startSession(QString userId) { co_await credentials_.write(social::SESSION_STORAGE_KEY, userId); }

    VirtualScheduler& clock_;
    MemoryCredentialStore& credentials_;
};

} // namespace vorpin::test
