// Auth answers read into sessions and users, and the stored form of a session.
#include "social/AuthSession.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vorpin::social {
namespace {

const QByteArray USER = R"({"id":"u-1","email":"ua@users.example","aud":"authenticated"})";

TEST(AuthAnswer, ASessionNeedsBothTokensAndItsLifetime) {
    const QByteArray full = R"({"access_token":"a.b.c","token_type":"bearer","expires_in":3600,"expires_at":1,)"
                            R"("refresh_token":"r1","user":)" +
                            USER + "}";
    const AuthResponse signedIn = parseAuthAnswer(full, 1000);
    ASSERT_TRUE(signedIn.ok());
    ASSERT_TRUE(signedIn.session);
    EXPECT_EQ(signedIn.session->accessToken, QStringLiteral("a.b.c"));
    EXPECT_EQ(signedIn.session->refreshToken, QStringLiteral("r1"));
    // The deadline is this machine's receipt time plus the lifetime, not the server's clock.
    EXPECT_EQ(signedIn.session->expiresAt, 1000 + 3600);
    EXPECT_EQ(signedIn.user->id, QStringLiteral("u-1"));

    // A user without tokens (sign-up awaiting confirmation, GET /user): a user and no session.
    const AuthResponse userOnly = parseAuthAnswer(USER, 1000);
    ASSERT_TRUE(userOnly.ok());
    EXPECT_FALSE(userOnly.session);
    EXPECT_EQ(userOnly.user->email, QStringLiteral("ua@users.example"));

    const QByteArray broken[] = {
        "",
        "not json",
        "[]",
        R"({"id":5})",
        R"({"access_token":"a","refresh_token":"r","expires_in":60})", // a session without its user
        R"({"access_token":"a","refresh_token":"r","expires_in":"60","user":{"id":"u"}})",
    };
    for (const QByteArray& body : broken) {
        const AuthResponse parsed = parseAuthAnswer(body, 0);
        EXPECT_FALSE(parsed.ok()) << body.toStdString();
        EXPECT_FALSE(parsed.session) << body.toStdString();
    }
    // Only a session in every other case: the lifetime cannot overflow the deadline.
    const AuthResponse huge =
        parseAuthAnswer(R"({"access_token":"a","refresh_token":"r","expires_in":1e300,"user":{"id":"u"}})", 0);
    ASSERT_TRUE(huge.session);
    EXPECT_LE(huge.session->expiresAt, 86400LL * 366);
}

TEST(AuthAnswer, TheStoredFormReadsBackAndRefusesWhatIsNotASession) {
    const Session session =
        *parseAuthAnswer(R"({"access_token":"a.b.c","refresh_token":"r1","expires_in":60,"user":)" + USER + "}", 500)
             .session;
    const auto back = Session::fromJson(session.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->accessToken, session.accessToken);
    EXPECT_EQ(back->refreshToken, session.refreshToken);
    EXPECT_EQ(back->expiresAt, 560);
    EXPECT_EQ(back->user.id, QStringLiteral("u-1"));
    EXPECT_EQ(back->user.raw, session.user.raw);

    QJsonObject noRefresh = session.toJson();
    noRefresh.remove(QStringLiteral("refresh_token"));
    EXPECT_FALSE(Session::fromJson(noRefresh));
    EXPECT_FALSE(Session::fromJson({}));
}

} // namespace
} // namespace vorpin::social
