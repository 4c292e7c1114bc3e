#pragma once

#include "social/BackendError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>

namespace vorpin::social {

// Data or an error value, never an exception.
template <class T> struct Answer {
    std::optional<T> data;
    std::optional<BackendError> error;

    static Answer ok(T value) { return {std::move(value), std::nullopt}; }
    static Answer fail(BackendError e) { return {std::nullopt, std::move(e)}; }
};

struct Done {};

// What a sign-up or sign-in answered.
struct AuthAnswer {
    std::optional<QString> userId;
    bool hasSession = false;
};

// The account's operations on the backend, as the identity needs them. The production side
// goes through the shared backend client; tests use a double.
class AccountBackend {
public:
    virtual ~AccountBackend() = default;

    virtual QString loginEmailDomain() const = 0;

    // A session is kept on this device (local, no request).
    virtual QCoro::Task<bool> hasStoredSession() = 0;
    virtual QCoro::Task<Answer<AuthAnswer>> signUp(QString email, QString password) = 0;
    virtual QCoro::Task<Answer<AuthAnswer>> signIn(QString email, QString password) = 0;
    // The signed-in user's id as the backend confirms it; none without a valid session.
    virtual QCoro::Task<std::optional<QString>> currentUserId() = 0;
    // The user of the session held on this device (local, no request); none when signed out.
    virtual QCoro::Task<std::optional<QString>> sessionUserId() = 0;
    // Ends this device's session only and forgets it.
    virtual QCoro::Task<Answer<Done>> signOutThisDevice() = 0;
    // Forgets the stored session without asking the backend.
    virtual QCoro::Task<> forgetSession() = 0;

    // profiles: the id column (at most one row), insert {id}, the identity's columns (exactly
    // one row), and an update of some privacy columns.
    virtual QCoro::Task<Answer<std::optional<QJsonObject>>> findProfileId(QString userId) = 0;
    virtual QCoro::Task<Answer<Done>> insertProfile(QString userId) = 0;
    virtual QCoro::Task<Answer<QJsonObject>> readProfile(QString userId) = 0;
    virtual QCoro::Task<Answer<Done>> updateProfile(QString userId, QJsonObject columns) = 0;

    virtual QCoro::Task<Answer<QJsonValue>> myFriendCode() = 0;
    virtual QCoro::Task<Answer<Done>> deleteMyAccount() = 0;
    virtual QCoro::Task<Answer<Done>> deleteAppSettings(QString userId) = 0;

    // name_requests: the user's row (at most one) and its upsert as a new pending request.
    virtual QCoro::Task<Answer<std::optional<QJsonObject>>> readNameRequest(QString userId) = 0;
    virtual QCoro::Task<Answer<Done>> upsertNameRequest(QString userId, QString name) = 0;
};

} // namespace vorpin::social
