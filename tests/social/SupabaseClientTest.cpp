// The backend client against a loopback server that answers as a test needs, on virtual time
// for every limit and refresh: time limits, unusable answers, 401s, refresh scheduling and
// retries, sign-out, the shared creation, and silence while there is nothing to send.
#include "social/SupabaseProvider.h"

#include "runtime/CredentialStore.h"
#include "runtime/VirtualScheduler.h"
#include "social/FakeBackend.h"
#include "support/EventLoop.h"
#include "support/TaskProbe.h"

#include <QJsonDocument>
#include <QNetworkProxyFactory>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace vorpin::social {
namespace {

// The project key. Checks below expect it as the apikey header and, when there is no session, as
// the bearer token.
const QString KEY = QStringLiteral("anon.key.jwt");

// The body the token endpoint answers with. Its user id matches the one storeSession writes, and
// the default 3600 s gives the one-hour life the refresh timings below are based on.
std::string sessionBody(const QString& access, const QString& refresh, int expiresIn = 3600) {
    const QJsonObject json{{QStringLiteral("access_token"), access},
                           {QStringLiteral("refresh_token"), refresh},
                           {QStringLiteral("token_type"), QStringLiteral("bearer")},
                           {QStringLiteral("expires_in"), expiresIn},
                           {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("user-1")}}}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
}

// Counts every proxy question Qt's network stack asks: each request and socket asks one
// before any name lookup or connection.
class RecordingProxyFactory final : public QNetworkProxyFactory {
public:
    // Keeps a reference to the test's counter, so the counter must outlive the factory. NoProxy
    // makes every request go direct.
    explicit RecordingProxyFactory(int& asked) : asked_(asked) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override {
        ++asked_;
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    int& asked_;
};

// A loopback FakeBackend that answers as each test sets up, a virtual scheduler for time limits
// and refresh timers, and in-memory credentials. The provider is declared after the backend
// because it uses backend.url().
class SupabaseClientTest : public ::testing::Test {
protected:
    FakeBackend backend;
    VirtualScheduler scheduler;
    MemoryCredentialStore credentials;
    SupabaseProvider provider{{backend.url(), KEY, QStringLiteral("users.example")}, scheduler, credentials};

    // Read from the scheduler, so expiresAt is on the same clock that the client compares against.
    qint64 wallSecs() const { return scheduler.localDateTime().toSecsSinceEpoch(); }

    // A session stored by an earlier run, with expiresIn seconds of life, of which leftSecs
    // (all of them by default) remain now.
    void storeSession(const QString& access, const QString& refresh, qint64 expiresIn, qint64 leftSecs = -1) {
        // expiresAt is now plus leftSecs, or plus expiresIn when leftSecs is negative. For
        // example, 3600 and 30 give a session with an hour's life that ends 30 s from now. It is
        // written in Session's own JSON form, so a client created later finds it.
        Session session;
        session.accessToken = access;
        session.refreshToken = refresh;
        session.expiresIn = expiresIn;
        session.expiresAt = wallSecs() + (leftSecs < 0 ? expiresIn : leftSecs);
        session.user = {QStringLiteral("user-1"), {}, QJsonObject{{QStringLiteral("id"), QStringLiteral("user-1")}}};
        credentials.entries.insert(SESSION_STORAGE_KEY,
                                   QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact)));
    }
    // Empty when nothing is stored or the stored JSON does not parse.
    QString storedRefreshToken() {
        const auto stored = Session::fromJson(
            QJsonDocument::fromJson(credentials.entries.value(SESSION_STORAGE_KEY).toUtf8()).object());
        return stored ? stored->refreshToken : QString();
    }
    // Making the client reads the credential store, so it waits on the real event loop. The result
    // is dereferenced because this provider is configured.
    SupabaseClient& client() {
        TaskProbe<SupabaseClient*> made(provider.getSupabase());
        processUntil([&] { return made.done(); });
        return *made.value();
    }
    // Answers come over real loopback sockets, so the call is run on real events until it ends.
    BackendResponse run(QueryBuilder builder) {
        TaskProbe<BackendResponse> call(builder.execute());
        processUntil([&] { return call.done(); });
        return call.value();
    }
    // rfind(prefix, 0) == 0 is a starts-with test on the target, and the target includes the query
    // string.
    std::size_t countSeen(const std::string& targetPrefix) {
        std::size_t n = 0;
        for (const auto& seen : backend.seen())
            n += seen.target.rfind(targetPrefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(SupabaseClientTest, EveryRequestEndsAtTheTimeLimit) {
    // hold keeps the request open without an answer. One millisecond short of REQUEST_LIMIT_MS the
    // call is still open; the last millisecond ends it with the timeout text and null data.
    // release frees the held request afterwards.
    backend.hold("GET /rest/v1/profiles");
    SupabaseClient& c = client();
    TaskProbe<BackendResponse> call(c.from(QStringLiteral("profiles")).select().execute());
    processUntil([&] { return backend.heldCount() == 1; });
    scheduler.advance(REQUEST_LIMIT_MS - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(call.done());
    scheduler.advance(1);
    ASSERT_TRUE(call.done());
    ASSERT_TRUE(call.value().error);
    EXPECT_EQ(call.value().error->message, QString::fromUtf8(TIMEOUT_TEXT));
    EXPECT_EQ(call.value().data, QJsonValue(QJsonValue::Null));
    backend.release();
}

TEST_F(SupabaseClientTest, TheRequestReachesTheServerExactlyAsBuilt) {
    // An empty 204 answer gives null data. Each reserved or non-ASCII character in the filter
    // value is percent-encoded: '+' as %2B, ',' as %2C, space as %20, '(' and ')' as %28 and %29,
    // and 'é' as its UTF-8 bytes %C3%A9. The JSON body keeps "Grüße" as it is.
    backend.answer("PATCH /rest/v1/devices", 204, "");
    SupabaseClient& c = client();
    const QueryBuilder call = c.from(QStringLiteral("devices"))
                                  .update({{QStringLiteral("nickname"), QStringLiteral("Grüße")}})
                                  .eq(QStringLiteral("nickname"), QStringLiteral("a+b, (c) é"));
    const BackendResponse response = run(call);
    EXPECT_TRUE(response.ok());
    EXPECT_EQ(response.data, QJsonValue(QJsonValue::Null));
    ASSERT_EQ(backend.seenCount(), 1U);
    const auto seen = backend.seen().front();
    EXPECT_EQ(seen.method, "PATCH");
    EXPECT_EQ(QString::fromStdString(seen.target), call.request().path);
    EXPECT_EQ(seen.target, "/rest/v1/devices?nickname=eq.a%2Bb%2C%20%28c%29%20%C3%A9");
    EXPECT_EQ(seen.apikey, KEY.toStdString());
    EXPECT_EQ(seen.authorization, "Bearer " + KEY.toStdString()); // no session: the project key
    // An update asks for a minimal reply.
    EXPECT_EQ(seen.prefer, "return=minimal");
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(seen.body)).object().value(QStringLiteral("nickname")),
              QStringLiteral("Grüße"));
}

TEST_F(SupabaseClientTest, UnusableAnswersBecomeClearErrors) {
    // A 503 HTML page becomes a text naming the status. An HTML page with status 200 becomes the
    // unreadable text. A structured 404 keeps its server code.
    backend.answer("GET /rest/v1/a", 503, "<html>busy</html>");
    backend.on("GET /rest/v1/b", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html>a captive portal</html>", "text/html");
    });
    backend.answer("GET /rest/v1/c", 404, R"({"code":"PGRST205","details":null,"hint":null,"message":"no table"})");
    SupabaseClient& c = client();
    EXPECT_EQ(run(c.from(QStringLiteral("a")).select()).error->message,
              QStringLiteral("The Social server had a problem (HTTP 503). Try again later."));
    EXPECT_EQ(run(c.from(QStringLiteral("b")).select()).error->message, QString::fromUtf8(UNREADABLE_TEXT));
    EXPECT_EQ(run(c.from(QStringLiteral("c")).select()).error->code, QStringLiteral("PGRST205"));

    // Nobody listening: the connection is refused at once.
    QTcpServer closed;
    // Listening and then closing yields a port that nobody listens on. Status 0 means that no HTTP
    // answer came.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    MemoryCredentialStore none;
    SupabaseClient offline({QStringLiteral("http://127.0.0.1:%1").arg(port), KEY, {}}, scheduler, none);
    const BackendResponse refused = run(offline.rpc(QStringLiteral("my_friend_code")));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->message, QString::fromUtf8(UNREACHABLE_TEXT));
    EXPECT_EQ(refused.error->status, 0);

    // Plain http to another machine would carry the key and passwords in the clear.
    SupabaseClient unsafe({QStringLiteral("http://192.0.2.1"), KEY, {}}, scheduler, none);
    EXPECT_EQ(run(unsafe.from(QStringLiteral("t")).select()).error->message, QString::fromUtf8(UNSAFE_URL_TEXT));
    // The unsafe address is refused before anything is sent.
    EXPECT_EQ(unsafe.http().sentCount(), 0);
}

TEST_F(SupabaseClientTest, ARejectedTokenIsRefreshedOnceAndTheCallSentAgain) {
    storeSession(QStringLiteral("old"), QStringLiteral("r1"), 3600);
    std::atomic<int> reads{0};
    std::atomic<bool> acceptNew{true};
    // Only "Bearer new" is accepted while acceptNew holds. First round: old gets a 401, one
    // refresh gets "new", and the resent call succeeds. That makes 2 reads and 1 refresh, and the
    // stored refresh token becomes r2.
    backend.on("GET /rest/v1/profiles", [&](const httplib::Request& request, httplib::Response& response) {
        ++reads;
        if (acceptNew && request.get_header_value("Authorization") == "Bearer new") {
            response.set_content(R"([{"id":"user-1"}])", "application/json");
            return;
        }
        response.status = 401;
        response.set_content(R"({"code":"PGRST303","details":null,"hint":null,"message":"JWT expired"})",
                             "application/json");
    });
    backend.answer("POST /auth/v1/token", 200, sessionBody(QStringLiteral("new"), QStringLiteral("r2")));
    SupabaseClient& c = client();
    const BackendResponse ok = run(c.from(QStringLiteral("profiles")).select(QStringLiteral("id")));
    ASSERT_TRUE(ok.ok()) << ok.error->message.toStdString();
    EXPECT_EQ(ok.data.toArray().first().toObject().value(QStringLiteral("id")).toString(), QStringLiteral("user-1"));
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(countSeen("/auth/v1/token?grant_type=refresh_token"), 1U);
    EXPECT_EQ(storedRefreshToken(), QStringLiteral("r2"));

    // Still refused with the fresh token: the error comes back after one more refresh, no loop.
    acceptNew = false;
    // Second round: "new" is refused, one refresh gets "newer", and that is refused too. The 401
    // is returned instead of refreshing again: 4 reads and 2 refreshes.
    backend.answer("POST /auth/v1/token", 200, sessionBody(QStringLiteral("newer"), QStringLiteral("r3")));
    const BackendResponse refused = run(c.from(QStringLiteral("profiles")).select(QStringLiteral("id")));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, QStringLiteral("PGRST303"));
    EXPECT_EQ(reads.load(), 4);
    EXPECT_EQ(countSeen("/auth/v1/token?grant_type=refresh_token"), 2U);
}

TEST_F(SupabaseClientTest, TheSessionIsRefreshedAheadOfItsExpiryAndRetriedWhenNoAnswerCame) {
    storeSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
    std::atomic<int> refreshes{0};
    std::atomic<bool> serviceDown{false};
    // Each refresh hands out the next number: "r1" yields "r2" and "a2", and "r2" yields "r3".
    backend.on("POST /auth/v1/token", [&](const httplib::Request& request, httplib::Response& response) {
        ++refreshes;
        if (serviceDown) {
            response.status = 503;
            return;
        }
        const QString presented = QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                                      .object()
                                      .value(QStringLiteral("refresh_token"))
                                      .toString();
        const QString next = QStringLiteral("r%1").arg(presented.mid(1).toInt() + 1);
        response.set_content(sessionBody(QStringLiteral("a") + next.mid(1), next), "application/json");
    });
    SupabaseClient& c = client();
    std::vector<AuthEvent> events;
    c.auth().onAuthStateChange([&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });

    const auto advanceAndSettle = [&](qint64 ms) {
        scheduler.advance(ms);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The refresh is due 90 s before expiry, at (3600 − 90) s = 3510 s. One millisecond earlier
    // nothing has been sent.
    advanceAndSettle((3600 - 90) * 1000 - 1);
    EXPECT_EQ(refreshes.load(), 0);
    scheduler.advance(1);
    processUntil([&] { return c.auth().getSession()->refreshToken == QStringLiteral("r2"); }, "the first refresh");
    EXPECT_EQ(storedRefreshToken(), QStringLiteral("r2"));
    EXPECT_EQ(c.auth().getSession()->accessToken, QStringLiteral("a2"));

    // The next one is due 90 s before the new token's end; the service is down then: tried
    // again after 1 s, 2 s and 5 s, and the session is kept meanwhile.
    serviceDown = true;
    const auto answered = [&](int count) {
        processUntil([&] { return refreshes.load() == count && c.http().inFlightCount() == 0; }, "a refresh answered");
    };
    // The new token also lives 3600 s, so its refresh is due 3510 s after the first refresh. Each
    // pause is checked 1 ms early and then hit exactly, giving 2 + 3 = 5 refreshes by the end of
    // the loop.
    scheduler.advance((3600 - 90) * 1000);
    answered(2);
    for (const qint64 pause : {1000, 2000, 5000}) {
        const int before = refreshes.load();
        advanceAndSettle(pause - 1);
        EXPECT_EQ(refreshes.load(), before) << "retried before the pause of " << pause << " ms";
        scheduler.advance(1);
        answered(before + 1);
    }
    EXPECT_EQ(c.auth().getSession()->refreshToken, QStringLiteral("r2"));
    serviceDown = false;
    // Once the service is back, a retry within 10 s presents r2 and gets r3. The failed attempts
    // add no events, only the two successful refreshes do.
    advanceAndSettle(10000);
    processUntil([&] { return c.auth().getSession()->refreshToken == QStringLiteral("r3"); },
                 "the refresh after the outage");
    EXPECT_EQ(events, (std::vector<AuthEvent>{AuthEvent::TokenRefreshed, AuthEvent::TokenRefreshed}));
}

TEST_F(SupabaseClientTest, ARefusedRefreshSignsOutOnceTheTokenHasExpired) {
    // With a 60 s life the refresh is due at 30 s, not 90 s before expiry. The refusal at 30 s
    // keeps the still-valid session. At 60 s the session ends, its stored copy is removed, and a
    // single SignedOut is reported.
    storeSession(QStringLiteral("a1"), QStringLiteral("r1"), 60);
    backend.answer("POST /auth/v1/token", 400,
                   R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})");
    SupabaseClient& c = client();
    std::vector<AuthEvent> events;
    c.auth().onAuthStateChange([&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
    // Due at half the short life; refused while the token still works: kept to its end.
    scheduler.advance(30000);
    processUntil([&] { return countSeen("/auth/v1/token") == 1 && c.http().inFlightCount() == 0; });
    EXPECT_TRUE(c.auth().getSession());
    scheduler.advance(30000);
    processUntil([&] { return !c.auth().getSession(); });
    EXPECT_FALSE(credentials.entries.contains(SESSION_STORAGE_KEY));
    EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::SignedOut});
}

TEST_F(SupabaseClientTest, CallsThatFindTheTokenExpiringShareOneRefresh) {
    // Stored by a run that ended long ago: 30 s of its hour left.
    storeSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600, 30);
    backend.answer("POST /auth/v1/token", 200, sessionBody(QStringLiteral("a2"), QStringLiteral("r2")));
    backend.answer("GET /rest/v1/t", 200, "[]");
    SupabaseClient& c = client();
    TaskProbe<BackendResponse> first(c.from(QStringLiteral("t")).select().execute());
    TaskProbe<BackendResponse> second(c.from(QStringLiteral("t")).select().execute());
    processUntil([&] { return first.done() && second.done(); });
    EXPECT_TRUE(first.value().ok());
    EXPECT_TRUE(second.value().ok());
    EXPECT_EQ(countSeen("/auth/v1/token"), 1U);
    for (const auto& seen : backend.seen()) {
        if (seen.target.rfind("/rest/v1/t?", 0) == 0) {
            EXPECT_EQ(seen.authorization, "Bearer a2");
        }
    }
    // The timer armed at start was replaced by the new session's own.
    scheduler.advance(1000);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(countSeen("/auth/v1/token"), 1U);
}

TEST_F(SupabaseClientTest, SigningOutEndsOnlyThisDevicesSessionAndCountsAGoneSessionAsDone) {
    storeSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
    // A logout answered with session_not_found counts as done: the session is cleared here and in
    // storage. The one request sent is a local-scope logout carrying the old token.
    backend.answer("POST /auth/v1/logout", 403,
                   R"({"code":"session_not_found","message":"Session from session_id claim in JWT does not exist"})");
    SupabaseClient& c = client();
    TaskProbe<std::optional<BackendError>> out(c.auth().signOut());
    processUntil([&] { return out.done(); });
    EXPECT_FALSE(out.value()) << out.value()->message.toStdString();
    EXPECT_FALSE(c.auth().getSession());
    EXPECT_FALSE(credentials.entries.contains(SESSION_STORAGE_KEY));
    ASSERT_EQ(backend.seenCount(), 1U);
    EXPECT_EQ(backend.seen().front().target, "/auth/v1/logout?scope=local");
    EXPECT_EQ(backend.seen().front().authorization, "Bearer a1");
}

TEST_F(SupabaseClientTest, ASignOutThatFoundNoAnswerKeepsTheSessionToTryAgain) {
    storeSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
    // With the logout held until the time limit, the timeout is returned. The session stays both
    // in memory and in storage, so the sign-out can be tried again.
    backend.hold("POST /auth/v1/logout");
    SupabaseClient& c = client();
    TaskProbe<std::optional<BackendError>> out(c.auth().signOut());
    processUntil([&] { return backend.heldCount() == 1; });
    scheduler.advance(REQUEST_LIMIT_MS);
    ASSERT_TRUE(out.done());
    ASSERT_TRUE(out.value());
    EXPECT_EQ(out.value()->message, QString::fromUtf8(TIMEOUT_TEXT));
    EXPECT_TRUE(c.auth().getSession());
    EXPECT_TRUE(credentials.entries.contains(SESSION_STORAGE_KEY));
    backend.release();
}

// A credential store that answers reads only when the test says so.
class SlowCredentialStore final : public CredentialStore {
public:
    // Counts each read and returns "nothing stored" only after the test completes answer. Writes
    // and removals succeed at once.
    QCoro::Task<Result<std::optional<QString>>> read(QString) override {
        ++reads;
        co_await answer;
        co_return Result<std::optional<QString>>::ok(std::nullopt);
    }
    QCoro::Task<Status> write(QString, QString) override { co_return Status::ok(); }
    QCoro::Task<Status> remove(QString) override { co_return Status::ok(); }

    Completion<bool> answer;
    int reads = 0;
};

// Both early calls wait on the single pending credential read, and no client exists yet.
// Completing it gives both the same client, and a later call reuses it without reading again, so
// reads stays at 1.
TEST_F(SupabaseClientTest, ConcurrentFirstCallsShareOneClient) {
    SlowCredentialStore slow;
    SupabaseProvider shared({backend.url(), KEY, {}}, scheduler, slow);
    TaskProbe<SupabaseClient*> first(shared.getSupabase());
    TaskProbe<SupabaseClient*> second(shared.getSupabase());
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());
    EXPECT_EQ(shared.existingClient(), nullptr);
    slow.answer.complete(true);
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_NE(first.value(), nullptr);
    EXPECT_EQ(first.value(), second.value());
    TaskProbe<SupabaseClient*> later(shared.getSupabase());
    EXPECT_EQ(later.value(), first.value());
    EXPECT_EQ(slow.reads, 1);
}

TEST_F(SupabaseClientTest, NothingLeavesTheMachineWhileThereIsNothingToSend) {
    // Qt asks the proxy factory before any name lookup or connection, except for loopback
    // addresses: the silent client points at a name that only a real request would look up.
    int asked = 0;
    // Qt takes ownership of the factory. It is reset at the end because it refers to the local
    // counter.
    QNetworkProxyFactory::setApplicationProxyFactory(new RecordingProxyFactory(asked));
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    MemoryCredentialStore none;
    {
        // Not configured: no client at all.
        SupabaseProvider off({QStringLiteral("https://social.invalid"), {}, {}}, scheduler, none);
        TaskProbe<SupabaseClient*> made(off.getSupabase());
        ASSERT_TRUE(made.done());
        EXPECT_EQ(made.value(), nullptr);
        EXPECT_FALSE(off.isSocialConfigured());
    }
    // Configured, no stored session: the client exists, finds no user, sends nothing, all day.
    SupabaseProvider quiet({QStringLiteral("https://social.invalid"), KEY, QStringLiteral("users.example")}, scheduler,
                           none);
    TaskProbe<SupabaseClient*> made(quiet.getSupabase());
    ASSERT_TRUE(made.done());
    SupabaseClient& c = *made.value();
    TaskProbe<AuthResponse> user(c.auth().getUser());
    ASSERT_TRUE(user.done());
    EXPECT_FALSE(user.value().user);
    EXPECT_FALSE(c.auth().getSession());
    // A whole virtual day with no session schedules no refresh, so no proxy question and no
    // request.
    scheduler.advance(24 * 3600 * 1000);
    settle();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(c.http().sentCount(), 0);

    // The recorder does see a request when one is made.
    TaskProbe<BackendResponse> call(c.from(QStringLiteral("t")).select().execute());
    processUntil([&] { return asked > 0; }, "the proxy question of a real request");
    scheduler.advance(REQUEST_LIMIT_MS);
    processUntil([&] { return call.done(); });
    EXPECT_TRUE(call.value().error);
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

} // namespace
} // namespace vorpin::social
