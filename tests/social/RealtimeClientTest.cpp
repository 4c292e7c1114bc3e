// Realtime over a real WebSocket to an in-process Phoenix server, on virtual time for the
// heartbeat, join limit, reconnect and rejoin pauses.
#include "social/RealtimeClient.h"

#include "runtime/VirtualScheduler.h"
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorpin::social {
namespace {

// Speaks the server side of the protocol as the test tells it; records every frame.
class FakeRealtimeServer {
public:
    FakeRealtimeServer() : server_(QStringLiteral("fake"), QWebSocketServer::NonSecureMode) {
        // Listening on the default port of 0 lets the system pick a free port, which url()
        // reports.
        server_.listen(QHostAddress::LocalHost);
        // Every handshake is counted, including refused ones. While refuse is set, the upgrade is
        // turned down, so the client sees a failed connection.
        QObject::connect(&server_, &QWebSocketServer::originAuthenticationRequired,
                         [this](QWebSocketCorsAuthenticator* authenticator) {
                             ++handshakes;
                             authenticator->setAllowed(!refuse);
                         });
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            // Drains every pending connection. The sockets are owned here, and each arriving text
            // frame is parsed and kept in arrival order.
            while (QWebSocket* socket = server_.nextPendingConnection()) {
                requestUrls.push_back(socket->requestUrl());
                sockets_.emplace_back(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this](const QString& text) { frames.push_back(*parsePhoenixFrame(text.toUtf8())); });
            }
        });
    }

    // Only a host and port are given. The client adds the realtime path and query itself, as the
    // first test checks.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int connections() const { return static_cast<int>(sockets_.size()); }
    // Always writes to the newest socket, so after a reconnect the server speaks on the current
    // link.
    void send(const PhoenixFrame& frame) { sockets_.back()->sendTextMessage(QString::fromUtf8(frame.toJson())); }
    // A reply reuses the pushed frame's topic and ref, which is how the client matches it to its
    // push.
    void reply(const PhoenixFrame& to, const QJsonObject& response, const QString& status = QStringLiteral("ok")) {
        send({to.topic,
              QStringLiteral("phx_reply"),
              QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}},
              to.ref,
              {}});
    }
    // The frames of this event received so far.
    std::vector<PhoenixFrame> received(const QString& event) const {
        std::vector<PhoenixFrame> out;
        for (const auto& frame : frames)
            if (frame.event == event)
                out.push_back(frame);
        return out;
    }
    // Waits for the count of frames of this event to reach n.
    PhoenixFrame waitFor(const QString& event, std::size_t n = 1) {
        // Runs the event loop until at least n frames of the event have arrived, then returns the
        // nth one (1-based).
        processUntil([&] { return received(event).size() >= n; });
        return received(event).at(n - 1);
    }

    std::vector<PhoenixFrame> frames;
    std::vector<QUrl> requestUrls;
    int handshakes = 0;
    bool refuse = false;

private:
    QWebSocketServer server_;
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
};

// Wraps a string in a coroutine that finishes at once. The fixture's token provider calls it each
// time, so changing token changes what the next request for a token gets.
QCoro::Task<QString> tokenOf(QString token) {
    co_return token;
}

// Runs up to 20 event-loop passes of at most 5 ms each. This lets frames already on the way arrive
// when there is no condition to wait for, so a test can check that nothing extra was delivered.
void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The binding used throughout: inserts into public.remote_commands for rows whose user_id equals
// u1.
const PostgresChangesFilter COMMANDS{QStringLiteral("INSERT"), QStringLiteral("public"),
                                     QStringLiteral("remote_commands"), QStringLiteral("user_id=eq.u1")};

// The join reply a server gives for COMMANDS, echoing the binding together with the id it assigns.
// Changes are later routed by matching their ids against this id.
QJsonObject bindingReply(qint64 id) {
    return {{QStringLiteral("postgres_changes"), QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                                                        {QStringLiteral("event"), COMMANDS.event},
                                                                        {QStringLiteral("schema"), COMMANDS.schema},
                                                                        {QStringLiteral("table"), COMMANDS.table},
                                                                        {QStringLiteral("filter"), COMMANDS.filter}}}}};
}

class RealtimeClientTest : public ::testing::Test {
protected:
    FakeRealtimeServer server;
    VirtualScheduler scheduler;
    QString token = QStringLiteral("user.jwt.1");
    // Built after server and token, whose declarations come first, with the server URL, a key, the
    // virtual scheduler and a provider that reads the current token.
    RealtimeClient client{{server.url(), QStringLiteral("anon.key"), {}}, scheduler, [this] { return tokenOf(token); }};
    std::vector<ChannelStatus> statuses;
    std::vector<QJsonObject> rows;
    std::vector<QJsonObject> states;

    // Registers a change handler and a "state" broadcast handler, then subscribes. It answers the
    // join with binding id 77 and returns once the channel reports Subscribed.
    std::shared_ptr<RealtimeChannel> subscribed(const QString& name = QStringLiteral("remote-u1")) {
        auto channel = client.channel(name);
        channel->onPostgresChanges(COMMANDS, [this](const PostgresChange& change) { rows.push_back(change.newRecord); })
            .onBroadcast(QStringLiteral("state"), [this](const QJsonObject& payload) { states.push_back(payload); })
            .subscribe([this](ChannelStatus status, const QString&) { statuses.push_back(status); });
        const PhoenixFrame join = server.waitFor(QStringLiteral("phx_join"));
        server.reply(join, bindingReply(77));
        processUntil([&] { return channel->status() == ChannelStatus::Subscribed; });
        return channel;
    }
};

TEST_F(RealtimeClientTest, JoinsWithItsBindingsAndDeliversWhatItAskedFor) {
    auto channel = subscribed();
    ASSERT_EQ(server.requestUrls.size(), 1U);
    EXPECT_EQ(server.requestUrls.front().path(), QStringLiteral("/realtime/v1/websocket"));
    EXPECT_EQ(server.requestUrls.front().query(), QStringLiteral("apikey=anon.key&vsn=1.0.0"));
    const PhoenixFrame join = server.received(QStringLiteral("phx_join")).front();
    EXPECT_EQ(join.topic, QStringLiteral("realtime:remote-u1"));
    // A join frame uses its own ref as the join ref, and later frames on the channel carry that
    // ref (see the broadcast test).
    EXPECT_EQ(join.joinRef, join.ref);
    EXPECT_EQ(join.payload.value(QStringLiteral("access_token")).toString(), token);
    const QJsonObject config = join.payload.value(QStringLiteral("config")).toObject();
    // Defaulting to true makes a missing flag fail the check, so self must be sent as false.
    EXPECT_FALSE(config.value(QStringLiteral("broadcast")).toObject().value(QStringLiteral("self")).toBool(true));
    EXPECT_EQ(
        config.value(QStringLiteral("postgres_changes")).toArray().first().toObject().value(QStringLiteral("filter")),
        QStringLiteral("user_id=eq.u1"));

    const auto change = [&](qint64 id, const char* type) {
        server.send({join.topic,
                     QStringLiteral("postgres_changes"),
                     QJsonObject{{QStringLiteral("ids"), QJsonArray{id}},
                                 {QStringLiteral("data"),
                                  QJsonObject{{QStringLiteral("type"), QLatin1String(type)},
                                              {QStringLiteral("record"), QJsonObject{{QStringLiteral("id"), id}}}}}},
                     {},
                     {}});
    };
    const auto broadcast = [&](const char* event) {
        server.send({join.topic,
                     QStringLiteral("broadcast"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("broadcast")},
                                 {QStringLiteral("event"), QLatin1String(event)},
                                 {QStringLiteral("payload"), QJsonObject{{QStringLiteral("online"), true}}}},
                     {},
                     {}});
    };
    // Of these five frames, only the fourth (id 77, INSERT) and the fifth ("state") match a
    // handler.
    change(78, "INSERT"); // another binding's id
    change(77, "UPDATE"); // not the event asked for
    broadcast("other");
    change(77, "INSERT");
    broadcast("state");
    processUntil([&] { return !rows.empty() && !states.empty(); });
    // Waiting for both deliveries and then settling leaves time for any wrong delivery of the
    // first three frames to show up in the counts.
    settle();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.front().value(QStringLiteral("id")).toInteger(), 77);
    ASSERT_EQ(states.size(), 1U);
    EXPECT_TRUE(states.front().value(QStringLiteral("online")).toBool());
    // No status other than joining and then subscribed was reported.
    EXPECT_EQ(statuses, (std::vector<ChannelStatus>{ChannelStatus::Joining, ChannelStatus::Subscribed}));
}

TEST_F(RealtimeClientTest, BroadcastsGoOutOnlyWhileJoined) {
    auto channel = client.channel(QStringLiteral("rig:tok"));
    // Sending fails before subscribe and again while the join is unanswered.
    EXPECT_FALSE(channel->send(QStringLiteral("state"), {}));
    channel->subscribe();
    EXPECT_FALSE(channel->send(QStringLiteral("state"), {}));
    server.reply(server.waitFor(QStringLiteral("phx_join")), {{QStringLiteral("postgres_changes"), QJsonArray()}});
    processUntil([&] { return channel->status() == ChannelStatus::Subscribed; });
    EXPECT_TRUE(channel->send(QStringLiteral("state"), {{QStringLiteral("online"), true}}));
    const PhoenixFrame sent = server.waitFor(QStringLiteral("broadcast"));
    EXPECT_EQ(sent.topic, QStringLiteral("realtime:rig:tok"));
    EXPECT_EQ(sent.payload.value(QStringLiteral("event")).toString(), QStringLiteral("state"));
    EXPECT_EQ(sent.payload.value(QStringLiteral("type")).toString(), QStringLiteral("broadcast"));
    EXPECT_TRUE(sent.payload.value(QStringLiteral("payload")).toObject().value(QStringLiteral("online")).toBool());
    // The broadcast carries the ref of the channel's join as its join ref.
    EXPECT_EQ(sent.joinRef, server.received(QStringLiteral("phx_join")).front().ref);

    client.removeChannel(channel);
    server.waitFor(QStringLiteral("phx_leave"));
    // After removal and the leave, sending fails again.
    EXPECT_FALSE(channel->send(QStringLiteral("state"), {}));
}

TEST_F(RealtimeClientTest, ANewTokenReachesEveryJoinedChannel) {
    auto channel = subscribed();
    // setAuth pushes the new token at once on each joined channel's topic.
    client.setAuth(QStringLiteral("user.jwt.2"));
    PhoenixFrame pushed = server.waitFor(QStringLiteral("access_token"));
    EXPECT_EQ(pushed.topic, channel->topic());
    EXPECT_EQ(pushed.payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("user.jwt.2"));
    // A token refreshed without telling the socket is picked up at the next heartbeat.
    token = QStringLiteral("user.jwt.3");
    // The provider was changed directly. The heartbeat tick asks it for the token and pushes the
    // new value when it differs.
    scheduler.advance(HEARTBEAT_MS);
    pushed = server.waitFor(QStringLiteral("access_token"), 2);
    EXPECT_EQ(pushed.payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("user.jwt.3"));
}

TEST_F(RealtimeClientTest, ADeadLinkIsNoticedAtTheNextBeatAndTheChannelsJoinAgain) {
    auto channel = subscribed();
    // One heartbeat interval sends a heartbeat on the "phoenix" topic.
    scheduler.advance(HEARTBEAT_MS);
    const PhoenixFrame beat = server.waitFor(QStringLiteral("heartbeat"));
    EXPECT_EQ(beat.topic, QStringLiteral("phoenix"));
    // The reply must be processed before the next tick, so the answered beat counts as answered.
    server.reply(beat, {});
    settle();
    scheduler.advance(HEARTBEAT_MS); // answered: all is well, the next one goes out
    server.waitFor(QStringLiteral("heartbeat"), 2);
    EXPECT_EQ(server.connections(), 1);

    // The third interval finds the second beat unanswered. Channels go to ChannelError, but no new
    // connection opens until the first reconnect pause has passed.
    scheduler.advance(HEARTBEAT_MS); // the second beat went unanswered
    EXPECT_EQ(channel->status(), ChannelStatus::ChannelError);
    settle();
    EXPECT_EQ(server.connections(), 1);
    token = QStringLiteral("user.jwt.after");
    scheduler.advance(RECONNECT_STEPS_MS[0]);
    processUntil([&] { return server.connections() == 2; });
    const PhoenixFrame again = server.waitFor(QStringLiteral("phx_join"), 2);
    EXPECT_EQ(again.topic, channel->topic());
    // The rejoin asks the provider again, so it carries the token set while the link was down.
    EXPECT_EQ(again.payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("user.jwt.after"));
    // A new binding id is given, which the rejoined channel must accept.
    server.reply(again, bindingReply(91));
    processUntil([&] { return channel->status() == ChannelStatus::Subscribed; });
}

TEST_F(RealtimeClientTest, RefusedConnectionsAreRetriedWithGrowingPauses) {
    server.refuse = true;
    auto channel = client.channel(QStringLiteral("remote-u1"));
    channel->subscribe();
    // Nothing else runs on the clock here: one timer armed means the next attempt is planned.
    const auto retryArmed = [&] { return scheduler.pendingCount() == 1; };
    processUntil([&] { return server.handshakes == 1; }, "the first handshake");
    processUntil(retryArmed, "the refusal");
    EXPECT_EQ(channel->status(), ChannelStatus::ChannelError);
    int expected = 1;
    // The pauses grow from 1 s to 10 s, and the last two steps show they stay at 10 s. Each step
    // checks that no handshake happens 1 ms early and that one follows on the exact millisecond.
    for (const qint64 pause : {1000, 2000, 5000, 10000, 10000}) {
        scheduler.advance(pause - 1);
        settle();
        EXPECT_EQ(server.handshakes, expected) << "before the pause of " << pause << " ms ended";
        scheduler.advance(1);
        ++expected;
        processUntil([&] { return server.handshakes == expected; }, "another handshake");
        processUntil(retryArmed, "another refusal");
    }
    // Once the server takes it, the channel joins.
    server.refuse = false;
    // The next pause is again 10 s. This attempt is accepted and the channel's join goes out.
    scheduler.advance(10000);
    server.reply(server.waitFor(QStringLiteral("phx_join")), {{QStringLiteral("postgres_changes"), QJsonArray()}});
    processUntil([&] { return channel->status() == ChannelStatus::Subscribed; }, "the join after the refusals");
}

TEST_F(RealtimeClientTest, UnansweredOrFailedJoinsAreTriedAgain) {
    auto channel = client.channel(QStringLiteral("remote-u1"));
    channel->onPostgresChanges(COMMANDS, [](const PostgresChange&) {});
    channel->subscribe();
    server.waitFor(QStringLiteral("phx_join"));
    // With the join unanswered for JOIN_LIMIT_MS, the channel times out and retries after the
    // first reconnect step.
    scheduler.advance(JOIN_LIMIT_MS);
    EXPECT_EQ(channel->status(), ChannelStatus::TimedOut);
    scheduler.advance(RECONNECT_STEPS_MS[0]);
    const PhoenixFrame second = server.waitFor(QStringLiteral("phx_join"), 2);
    // A join refused by the server puts the channel in ChannelError. This second failure in a row
    // waits for the second, longer step before joining again.
    server.reply(second, {{QStringLiteral("reason"), QStringLiteral("ClientJoinRateLimitReached: Too many joins")}},
                 QStringLiteral("error"));
    processUntil([&] { return channel->status() == ChannelStatus::ChannelError; });
    scheduler.advance(RECONNECT_STEPS_MS[1]);
    server.reply(server.waitFor(QStringLiteral("phx_join"), 3), bindingReply(8));
    processUntil([&] { return channel->status() == ChannelStatus::Subscribed; });

    // The server closes the channel (its token expired there): joined again, no leave needed.
    server.send({channel->topic(),
                 QStringLiteral("phx_close"),
                 {},
                 server.received(QStringLiteral("phx_join")).back().ref,
                 {}});
    // After a success the pauses start over, so a closed channel rejoins after the first step.
    processUntil([&] { return channel->status() == ChannelStatus::Closed; });
    scheduler.advance(RECONNECT_STEPS_MS[0]);
    server.waitFor(QStringLiteral("phx_join"), 4);
}

} // namespace
} // namespace vorpin::social
