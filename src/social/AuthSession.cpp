/*
 * Turns JSON from the Auth service and from the credential store into users and sessions.
 * parseAuthAnswer reads a fresh answer and computes the deadline from the local clock.
 * Session::toJson and fromJson round-trip the stored form, which keeps expires_at as written. Both
 * paths demand non-empty text tokens and a user with a text id; anything less gives nothing or an
 * unreadable-answer error.
 */
#include "social/AuthSession.h"

#include <QJsonDocument>

#include <algorithm>

namespace vorpin::social {
namespace {

const QLatin1String ACCESS_TOKEN("access_token");
const QLatin1String REFRESH_TOKEN("refresh_token");
const QLatin1String EXPIRES_IN("expires_in");
const QLatin1String EXPIRES_AT("expires_at");
const QLatin1String TOKEN_TYPE("token_type");
const QLatin1String USER("user");

// True only for a non-empty string; numbers, null and absent fields fail.
bool isText(const QJsonObject& json, QLatin1String name) {
    const QJsonValue value = json.value(name);
    return value.isString() && !value.toString().isEmpty();
}

} // namespace

std::optional<AuthUser> parseAuthUser(const QJsonObject& json) {
    if (!isText(json, QLatin1String("id")))
        return std::nullopt;
    // A missing or non-string email reads as empty text; raw keeps every field so the whole record
    // can be stored again.
    return AuthUser{json.value(QLatin1String("id")).toString(), json.value(QLatin1String("email")).toString(), json};
}

QJsonObject Session::toJson() const {
    // user.raw goes back under "user", so fromJson finds the id and email where parseAuthUser
    // reads them.
    return {{ACCESS_TOKEN, accessToken}, {REFRESH_TOKEN, refreshToken}, {TOKEN_TYPE, tokenType},
            {EXPIRES_IN, expiresIn},     {EXPIRES_AT, expiresAt},       {USER, user.raw}};
}

std::optional<Session> Session::fromJson(const QJsonObject& json) {
    if (!isText(json, ACCESS_TOKEN) || !isText(json, REFRESH_TOKEN) || !json.value(EXPIRES_AT).isDouble())
        return std::nullopt;
    const auto user = parseAuthUser(json.value(USER).toObject());
    if (!user)
        return std::nullopt;
    Session session;
    session.accessToken = json.value(ACCESS_TOKEN).toString();
    session.refreshToken = json.value(REFRESH_TOKEN).toString();
    session.tokenType = json.value(TOKEN_TYPE).toString(QStringLiteral("bearer"));
    session.expiresIn = json.value(EXPIRES_IN).toInteger();
    // Taken as stored rather than recomputed, so the deadline stays fixed across restarts.
    session.expiresAt = json.value(EXPIRES_AT).toInteger();
    session.user = *user;
    return session;
}

AuthResponse parseAuthAnswer(const QByteArray& body, qint64 nowSecs) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {std::nullopt, std::nullopt, unreadableAnswer(200)};
    const QJsonObject json = document.object();
    AuthResponse answer;
    // A partial token set does not fail here: it falls through and is read as a bare user, which
    // then needs a top-level id.
    if (isText(json, ACCESS_TOKEN) && isText(json, REFRESH_TOKEN) && json.value(EXPIRES_IN).isDouble()) {
        answer.user = parseAuthUser(json.value(USER).toObject());
        if (!answer.user)
            return {std::nullopt, std::nullopt, unreadableAnswer(200)};
        Session session;
        session.accessToken = json.value(ACCESS_TOKEN).toString();
        session.refreshToken = json.value(REFRESH_TOKEN).toString();
        session.tokenType = json.value(TOKEN_TYPE).toString(QStringLiteral("bearer"));
        // Whole seconds, clamped: a hostile or broken answer must not overflow the deadline.
        session.expiresIn = std::clamp<qint64>(json.value(EXPIRES_IN).toInteger(), -86400LL * 365, 86400LL * 365);
        // Example: nowSecs 1000 and expires_in 3600 give 4600; an expires_in of 10^12 is first
        // clamped to 31,536,000.
        session.expiresAt = nowSecs + session.expiresIn;
        session.user = *answer.user;
        answer.session = session;
        return answer;
    }
    answer.user = parseAuthUser(json);
    if (!answer.user)
        return {std::nullopt, std::nullopt, unreadableAnswer(200)};
    return answer;
}

} // namespace vorpin::social
