#pragma once

#include "social/BackendError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorpin::social {

// Where the session lives: the operating system's credential store, under this name only.
inline const QString SESSION_STORAGE_KEY = QStringLiteral("switch2_social_auth");

// The Auth service's user record (the fields the application reads, and the whole object).
struct AuthUser {
    QString id;
    QString email;
    QJsonObject raw;
};

// A signed-in session. expiresAt is seconds since the Unix epoch on this machine's clock:
// the moment the answer arrived plus expires_in, so a skewed clock cannot make a fresh token
// look expired.
struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;
    qint64 expiresAt = 0;
    AuthUser user;

    // The stored form (the same fields as the service's answer).
    QJsonObject toJson() const;
    // None unless access_token, refresh_token and expires_at are there and the user has an id.
    static std::optional<Session> fromJson(const QJsonObject& json);
};

// The answer of sign-up, sign-in, refresh and current user: a user, a session, or an error.
struct AuthResponse {
    std::optional<AuthUser> user;
    std::optional<Session> session;
    std::optional<BackendError> error;

    bool ok() const { return !error.has_value(); }
};

// Reads a success answer of the Auth service received at nowSecs (Unix seconds): a session
// when access_token, refresh_token and expires_in are all there (its user from "user"), else
// a bare user object at the top level (sign-up awaiting confirmation, GET /user). Anything
// else is an unreadable-answer error.
AuthResponse parseAuthAnswer(const QByteArray& body, qint64 nowSecs);

// The user record of a JSON object, or none when it has no text id.
std::optional<AuthUser> parseAuthUser(const QJsonObject& json);

} // namespace vorpin::social
