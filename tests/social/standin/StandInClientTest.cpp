// The backend client against the project's stand-in: accounts on two devices, sign-out, REST
// reads, writes and error values, and Realtime broadcasts and row changes. The client's own
// timers run on virtual time; the network is real.
#include "social/ErrorDisplay.h"
#include "social/SupabaseProvider.h"
#include "social/standin/StandIn.h"

#include "runtime/CredentialStore.h"
#include "runtime/VirtualScheduler.h"
#include "support/EventLoop.h"
#include "support/TaskProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace vorpin::social {
namespace {

// Pumps events for at most 40 rounds of up to 5 ms each, roughly 200 ms. It checks no condition,
// and is used where no observable state marks the end of background work.
void settle() {
    for (int i = 0; i < 40; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Drives the coroutine through the event loop until it finishes. If processUntil returns while the
// task is still pending, a default T is returned instead, e.g. a null pointer for getSupabase.
template <class T> T await(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    processUntil([&] { return probe.done(); });
    return probe.done() ? probe.value() : T{};
}

QString randomText(int length) {
    static const QString symbols = QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ");
    QString text;
    for (int i = 0; i < length; ++i)
        text += symbols.at(QRandomGenerator::global()->bounded(symbols.size()));
    return text;
}

// One installation of the application: its own credential store and client.
struct Device {
    // The member initialiser passes `credentials` to the provider, which works only because
    // `credentials` is declared before `provider`. Reordering those members would hand the
    // provider an unconstructed store. The constructor blocks until the client exists.
    explicit Device(VirtualScheduler& scheduler, BackendSettings settings = StandIn::instance().settings)
        : provider(std::move(settings), scheduler, credentials) {
        client = await(provider.getSupabase());
    }
    // Dereferences `client`, which stays null if `getSupabase` did not finish.
    SupabaseAuth& auth() { return client->auth(); }

    MemoryCredentialStore credentials;
    SupabaseProvider provider;
    SupabaseClient* client = nullptr;
};

class StandInClientTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    QString email =
        QStringLiteral("u%1@%2").arg(randomText(24).toLower(), StandIn::instance().settings.loginEmailDomain);
    QString password = randomText(20);

    // A new account with its profile row, signed in on `device`.
    QString signUp(Device& device) {
        // Uses EXPECT rather than ASSERT so the helper can still return. The id comes back empty
        // when sign-up produced no user, and callers assert on that.
        const AuthResponse up = await(device.auth().signUp(email, password));
        EXPECT_TRUE(up.ok()) << (up.error ? up.error->message.toStdString() : "");
        EXPECT_TRUE(up.session);
        const QString id = up.user ? up.user->id : QString();
        // The insert runs as the user just signed in, creating the profile row that later reads,
        // updates and the duplicate-insert failure case rely on.
        const BackendResponse profile = await(
            device.client->from(QStringLiteral("profiles")).insert(QJsonObject{{QStringLiteral("id"), id}}).execute());
        EXPECT_TRUE(profile.ok());
        return id;
    }
};

TEST_F(StandInClientTest, SignUpSignsInAndASecondDeviceReachesTheSameAccount) {
    Device first(scheduler);
    const QString id = signUp(first);
    ASSERT_FALSE(id.isEmpty());
    // The session is kept in the credential store under its one name, and nowhere else here.
    EXPECT_EQ(first.credentials.entries.keys(), QStringList{SESSION_STORAGE_KEY});
    const auto stored = Session::fromJson(
        QJsonDocument::fromJson(first.credentials.entries.value(SESSION_STORAGE_KEY).toUtf8()).object());
    ASSERT_TRUE(stored);
    // The stored JSON must match the in-memory session's refresh token.
    EXPECT_EQ(stored->refreshToken, first.auth().getSession()->refreshToken);
    EXPECT_EQ(await(first.auth().getUser()).user->id, id);

    Device second(scheduler);
    // A second device with an empty credential store signs in to the same user but gets its own
    // refresh token.
    const AuthResponse in = await(second.auth().signInWithPassword(email, password));
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in.user->id, id);
    EXPECT_NE(in.session->refreshToken, stored->refreshToken);
    // A device restarted later reads its session back and is still signed in.
    Device restarted(scheduler);
    // The new provider `again` is what reads the copied entries. `restarted.client` was already
    // created before the copy.
    restarted.credentials.entries = second.credentials.entries;
    SupabaseProvider again(StandIn::instance().settings, scheduler, restarted.credentials);
    SupabaseClient* client = await(again.getSupabase());
    EXPECT_EQ(await(client->auth().getUser()).user->id, id);

    Device third(scheduler);
    // A wrong password must yield the named message and code and leave the store untouched.
    const AuthResponse wrong = await(third.auth().signInWithPassword(email, password + QStringLiteral("X")));
    ASSERT_TRUE(wrong.error);
    EXPECT_EQ(wrong.error->message, QStringLiteral("Invalid login credentials"));
    EXPECT_EQ(wrong.error->code, QStringLiteral("invalid_credentials"));
    EXPECT_TRUE(third.credentials.entries.isEmpty());
    // Signing up again with the same email must fail with an "already registered" message.
    const AuthResponse twice = await(third.auth().signUp(email, password));
    ASSERT_TRUE(twice.error);
    EXPECT_TRUE(twice.error->message.contains(QStringLiteral("already registered"), Qt::CaseInsensitive));
}

TEST_F(StandInClientTest, SigningOutEndsThisDeviceOnlyAndAfterDeletionStillSignsOut) {
    Device first(scheduler);
    const QString id = signUp(first);
    Device second(scheduler);
    ASSERT_TRUE(await(second.auth().signInWithPassword(email, password)).ok());

    // signOut returns an optional error, so an empty result means success. Afterwards the store,
    // the session and getUser are all empty on this device.
    EXPECT_FALSE(await(first.auth().signOut()));
    EXPECT_TRUE(first.credentials.entries.isEmpty());
    EXPECT_FALSE(first.auth().getSession());
    EXPECT_FALSE(await(first.auth().getUser()).user);
    EXPECT_EQ(await(second.auth().getUser()).user->id, id); // the other device stays in

    // With the account deleted server-side, sign-out still sends exactly one request, returns no
    // error and clears local storage. A later sign-in fails.
    ASSERT_TRUE(await(second.client->rpc(QStringLiteral("delete_my_account")).execute()).ok());
    const int sentBefore = second.client->http().sentCount();
    const auto out = await(second.auth().signOut());
    // The streamed message is evaluated only when the expectation fails, that is, when `out` holds
    // an error.
    EXPECT_FALSE(out) << out->message.toStdString();
    EXPECT_EQ(second.client->http().sentCount(), sentBefore + 1); // the service was asked, and said "gone"
    EXPECT_TRUE(second.credentials.entries.isEmpty());
    EXPECT_TRUE(await(second.auth().signInWithPassword(email, password)).error);
}

TEST_F(StandInClientTest, TablesAndProceduresAnswerDataOrErrorValues) {
    Device device(scheduler);
    const QString id = signUp(device);
    SupabaseClient& c = *device.client;

    // single() returns an object. anon_number comes back as a number filled in by the database,
    // and display_name is null on a new profile.
    const BackendResponse profile = await(c.from(QStringLiteral("profiles"))
                                              .select(QStringLiteral("id, anon_number, display_name, show_on_global"))
                                              .eq(QStringLiteral("id"), id)
                                              .single()
                                              .execute());
    ASSERT_TRUE(profile.ok());
    EXPECT_TRUE(profile.data.toObject().value(QStringLiteral("anon_number")).isDouble());
    EXPECT_TRUE(profile.data.toObject().value(QStringLiteral("display_name")).isNull());
    ASSERT_TRUE(await(c.from(QStringLiteral("profiles"))
                          .update({{QStringLiteral("show_on_global"), false}})
                          .eq(QStringLiteral("id"), id)
                          .execute())
                    .ok());
    // After the update, maybeSingle reads the flag back as false.
    const BackendResponse hidden = await(c.from(QStringLiteral("profiles"))
                                             .select(QStringLiteral("show_on_global"))
                                             .eq(QStringLiteral("id"), id)
                                             .maybeSingle()
                                             .execute());
    EXPECT_EQ(hidden.data.toObject().value(QStringLiteral("show_on_global")), QJsonValue(false));

    // With no name request yet, maybeSingle gives null data rather than an error.
    EXPECT_EQ(await(c.from(QStringLiteral("name_requests")).select().maybeSingle().execute()).data, QJsonValue::Null);
    // Both upserts conflict on user_id, so the second replaces the first. The single() read below
    // would fail if two rows existed, and must return "Second_Name".
    for (const char* name : {"First Name", "Second_Name"}) {
        const QJsonObject row{{QStringLiteral("user_id"), id},
                              {QStringLiteral("requested_name"), QLatin1String(name)},
                              {QStringLiteral("status"), QStringLiteral("pending")}};
        const auto upserted =
            await(c.from(QStringLiteral("name_requests")).upsert(row, QStringLiteral("user_id")).execute());
        EXPECT_TRUE(upserted.ok()) << errorDisplayText(*upserted.error).toStdString();
    }
    EXPECT_EQ(await(c.from(QStringLiteral("name_requests")).select(QStringLiteral("requested_name")).single().execute())
                  .data.toObject()
                  .value(QStringLiteral("requested_name")),
              QStringLiteral("Second_Name"));

    // A nickname with every character a query string can mangle, found again by a filter.
    const BackendResponse device1 =
        await(c.rpc(QStringLiteral("match_device"), {{QStringLiteral("p_serial_key"), QStringLiteral("serial-key-1")},
                                                     {QStringLiteral("p_name_key"), QJsonValue::Null},
                                                     {QStringLiteral("p_type"), QStringLiteral("switch2")}})
                  .execute());
    ASSERT_TRUE(device1.ok());
    ASSERT_TRUE(device1.data.isString());
    // The nickname mixes non-ASCII letters, '+', ',', parentheses, '&', '=' and an emoji. The eq
    // filter must still match it as exactly one row.
    const QString nickname = QStringLiteral("Grüße+1, (x) & y=2 🔥");
    ASSERT_TRUE(await(c.from(QStringLiteral("devices"))
                          .update({{QStringLiteral("nickname"), nickname}})
                          .eq(QStringLiteral("id"), device1.data.toString())
                          .execute())
                    .ok());
    const BackendResponse found = await(c.from(QStringLiteral("devices"))
                                            .select(QStringLiteral("id, nickname"))
                                            .eq(QStringLiteral("nickname"), nickname)
                                            .execute());
    ASSERT_EQ(found.data.toArray().size(), 1);
    EXPECT_EQ(found.data.toArray().first().toObject().value(QStringLiteral("nickname")).toString(), nickname);
    // The friend code procedure returns an 8-character string.
    EXPECT_EQ(await(c.rpc(QStringLiteral("my_friend_code")).execute()).data.toString().size(), 8);

    // Each case pairs an unexecuted request with the error codes accepted for it. The
    // missing-table case accepts either of two codes. The first case repeats the profile insert
    // already done by signUp.
    struct Failure {
        QueryBuilder call;
        QStringList codes;
    };
    Failure failures[] = {
        {c.from(QStringLiteral("profiles")).insert(QJsonObject{{QStringLiteral("id"), id}}), {QStringLiteral("23505")}},
        {c.from(QStringLiteral("no_such_table")).select(), {QStringLiteral("PGRST205"), QStringLiteral("42P01")}},
        {c.rpc(QStringLiteral("no_such_procedure")), {QStringLiteral("PGRST202")}},
        {c.rpc(QStringLiteral("find_device"), {{QStringLiteral("p_wrong"), 1}}), {QStringLiteral("PGRST202")}},
        {c.from(QStringLiteral("app_settings")).select().single(), {QStringLiteral("PGRST116")}},
        {c.from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), QStringLiteral("not-a-uuid")),
         {QStringLiteral("22P02")}},
    };
    for (Failure& failure : failures) {
        const BackendResponse response = await(failure.call.execute());
        // The request path is printed to identify which case failed.
        ASSERT_TRUE(response.error) << failure.call.request().path.toStdString();
        EXPECT_TRUE(failure.codes.contains(response.error->code)) << errorDisplayText(*response.error).toStdString();
        EXPECT_FALSE(response.error->message.isEmpty());
        // The display text must end with the code in parentheses, e.g. " (PGRST202)".
        EXPECT_TRUE(errorDisplayText(*response.error).endsWith(QStringLiteral(" (%1)").arg(response.error->code)));
    }
}

TEST_F(StandInClientTest, RealtimeCarriesBroadcastsToOthersAndRowChanges) {
    Device phone(scheduler);
    const QString id = signUp(phone);
    Device desk(scheduler);
    ASSERT_TRUE(await(desk.auth().signInWithPassword(email, password)).ok());
    // my_channel returns the token naming the shared "rig:" channel both devices join.
    const QString token = await(phone.client->rpc(QStringLiteral("my_channel")).execute()).data.toString();
    ASSERT_FALSE(token.isEmpty());

    std::vector<QJsonObject> heardByPhone;
    std::vector<QJsonObject> heardByDesk;
    std::vector<QJsonObject> commands;
    auto sender = phone.client->channel(QStringLiteral("rig:") + token);
    sender->onBroadcast(QStringLiteral("state"), [&](const QJsonObject& payload) { heardByPhone.push_back(payload); });
    auto listener = desk.client->channel(QStringLiteral("rig:") + token);
    listener->onBroadcast(QStringLiteral("state"), [&](const QJsonObject& payload) { heardByDesk.push_back(payload); });
    auto queue = phone.client->channel(QStringLiteral("remote-") + id);
    // The filter limits row changes to INSERTs on remote_commands for this user only.
    queue->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("remote_commands"),
                              QStringLiteral("user_id=eq.") + id},
                             [&](const PostgresChange& change) { commands.push_back(change.newRecord); });
    for (const auto& channel : {sender, listener, queue})
        channel->subscribe();
    // Waits until all three channels are joined, so the broadcast and the insert do not race the
    // subscriptions.
    processUntil([&] {
        return sender->status() == ChannelStatus::Subscribed && listener->status() == ChannelStatus::Subscribed &&
               queue->status() == ChannelStatus::Subscribed;
    });

    const QJsonObject state{{QStringLiteral("online"), true}, {QStringLiteral("updated_at"), QStringLiteral("now")}};
    ASSERT_TRUE(sender->send(QStringLiteral("state"), state));
    processUntil([&] { return !heardByDesk.empty(); });
    // The desk receives the payload exactly as sent.
    EXPECT_EQ(heardByDesk.front(), state);

    // A command queued for this user (as the rig-api function does, with the service key).
    Device service(scheduler, {StandIn::instance().settings.url, StandIn::instance().serviceKey, {}});
    const BackendResponse queued = await(
        service.client->from(QStringLiteral("remote_commands"))
            .insert(QJsonObject{{QStringLiteral("user_id"), id}, {QStringLiteral("action"), QStringLiteral("fire")}})
            .select(QStringLiteral("id"))
            .single()
            .execute());
    ASSERT_TRUE(queued.ok()) << errorDisplayText(*queued.error).toStdString();
    processUntil([&] { return !commands.empty(); });
    // The delivered row's id must equal the id returned by the insert's select().single().
    EXPECT_EQ(commands.front().value(QStringLiteral("id")), queued.data.toObject().value(QStringLiteral("id")));
    EXPECT_EQ(commands.front().value(QStringLiteral("action")).toString(), QStringLiteral("fire"));
    // The sender never hears itself (its own socket saw the row change meanwhile).
    EXPECT_TRUE(heardByPhone.empty());

    // Each channel is removed from the client that created it.
    phone.client->removeChannel(sender);
    phone.client->removeChannel(queue);
    desk.client->removeChannel(listener);
}

TEST_F(StandInClientTest, AnExpiredTokenIsRefreshedOnceAndTheCallSucceeds) {
    Device device(scheduler);
    const QString id = signUp(device);
    std::vector<AuthEvent> events;
    device.auth().onAuthStateChange([&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
    // Kept so the test can show that the refresh rotated the token.
    const QString before = device.auth().getSession()->refreshToken;

    // The service's clock passed the token's hour while this machine's did not (it slept, or
    // its clock is behind): the first call is refused, refreshed once, and sent again.
    ASSERT_TRUE(StandIn::instance().advanceClock(3700));
    const BackendResponse profile = await(device.client->from(QStringLiteral("profiles"))
                                              .select(QStringLiteral("id"))
                                              .eq(QStringLiteral("id"), id)
                                              .single()
                                              .execute());
    ASSERT_TRUE(profile.ok()) << errorDisplayText(*profile.error).toStdString();
    EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::TokenRefreshed});
    const auto stored = Session::fromJson(
        QJsonDocument::fromJson(device.credentials.entries.value(SESSION_STORAGE_KEY).toUtf8()).object());
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->refreshToken, before);
    EXPECT_EQ(stored->refreshToken, device.auth().getSession()->refreshToken);

    // Ahead of expiry on this machine's clock: refreshed by the timer, before anyone asks.
    scheduler.advance((3600 - 90) * 1000);
    processUntil([&] { return events.size() == 2; });
    EXPECT_EQ(events.back(), AuthEvent::TokenRefreshed);
    EXPECT_EQ(await(device.auth().getUser()).user->id, id);
}

TEST_F(StandInClientTest, AJoinedChannelOutlivesItsFirstTokenWhenTheClientRefreshes) {
    Device device(scheduler);
    const QString id = signUp(device);
    std::vector<ChannelStatus> statuses;
    std::vector<QJsonObject> commands;
    auto queue = device.client->channel(QStringLiteral("remote-") + id);
    queue->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("remote_commands"),
                              QStringLiteral("user_id=eq.") + id},
                             [&](const PostgresChange& change) { commands.push_back(change.newRecord); });
    // Records each status change so the test can check the channel never leaves Subscribed.
    queue->subscribe([&](ChannelStatus status, const QString&) { statuses.push_back(status); });
    processUntil([&] { return queue->status() == ChannelStatus::Subscribed; });

    // Half an hour on, the session is refreshed and the socket handed the new token; then the
    // service's clock passes the first token's end: the channel stays joined and still delivers.
    const QString first = device.auth().getSession()->accessToken;
    // At 1800 s the first token is still valid. The explicit refresh must issue a new access
    // token, and settle() gives the client time to pass it to the socket.
    ASSERT_TRUE(StandIn::instance().advanceClock(1800));
    ASSERT_TRUE(await(device.auth().refreshSession()).session);
    EXPECT_NE(device.auth().getSession()->accessToken, first);
    settle();
    ASSERT_TRUE(StandIn::instance().advanceClock(1900));
    settle();
    // The service-key client inserts the command that the joined channel must still deliver.
    Device service(scheduler, {StandIn::instance().settings.url, StandIn::instance().serviceKey, {}});
    ASSERT_TRUE(await(service.client->from(QStringLiteral("remote_commands"))
                          .insert(QJsonObject{{QStringLiteral("user_id"), id},
                                              {QStringLiteral("action"), QStringLiteral("fire")}})
                          .execute())
                    .ok());
    processUntil([&] { return !commands.empty(); });
    // Exactly two statuses, Joining then Subscribed, show the channel was never dropped or
    // rejoined across the token change.
    EXPECT_EQ(statuses, (std::vector<ChannelStatus>{ChannelStatus::Joining, ChannelStatus::Subscribed}));
    device.client->removeChannel(queue);
}

} // namespace
} // namespace vorpin::social
