// The cloud remote's service on virtual time against an in-memory backend: keys, the command
// intake (subscription, poll, seen set, one claim per id, order) and the usage count.
#include "social/RemoteService.h"
#include "FakeRemoteBackend.h"
#include "social/ApiKey.h"
#include "support/TaskProbe.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorpin::test {
namespace {

// Fixture joining a RemoteService to a FakeRemoteBackend on one VirtualScheduler, so latencies,
// handler sleeps and poll ticks only pass when a test calls clock.advance. clock, backend and
// remote are declared in this order because each is built from the ones before it.
class Remote : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeRemoteBackend backend{clock};
    social::RemoteService remote{backend, clock};
    QStringList ran; // ids in the order the handler ran them
    // Number of handler calls between their start and their end at this moment.
    int running = 0;
    // Peak of running; a value above 1 would mean two commands overlapped on the rig.
    int mostAtOnce = 0;
    // The callable listen returns; it stays empty in tests that never listen, which TearDown
    // checks.
    social::RemoteService::Stop stop;
    // What the handler answers per action; a missing action answers ok with {"echo": action}.
    std::function<QJsonObject(const QJsonObject&)> outcome = [](const QJsonObject& command) {
        // Default outcome that echoes the action, so tests that do not care about results still
        // finish commands as ok.
        return QJsonObject{{"ok", true}, {"result", QJsonObject{{"echo", command.value("action")}}}};
    };

    // Records the id and raises running before the 30 ms sleep, lowering it after. outcome is read
    // only after the sleep, so a test that swaps outcome while a command sleeps changes that
    // command's answer too.
    QCoro::Task<QJsonObject> handle(QJsonObject command) {
        ran << command.value("id").toString();
        mostAtOnce = std::max(mostAtOnce, ++running);
        co_await clock.sleep(30); // a command takes a while on the rig
        --running;
        co_return outcome(command);
    }

    // Every coroutine ends before the clock goes.
    void TearDown() override {
        // Stopping first keeps later announcements or poll ticks from starting handlers during the
        // final advance.
        if (stop)
            stop();
        // 60 s is longer than any wait these tests start, so pending sleeps and backend replies
        // resolve before the members are destroyed.
        clock.advance(60000);
    }

    // Starts intake for "user-1" and expects it to return its Stop after one backend latency; a
    // failed ASSERT here only leaves this helper, so stop stays empty.
    void listen() {
        social::RemoteService::Handler handler = [this](QJsonObject command) { return handle(std::move(command)); };
        // The probe holds the task so its result can be read once virtual time has finished it.
        TaskProbe<social::RemoteService::Stop> probe(remote.listen(QStringLiteral("user-1"), std::move(handler)));
        clock.advance(backend.latencyMs);
        ASSERT_TRUE(probe.done());
        stop = probe.value();
    }
};

// One command per outcome kind: each must be claimed once, run, and finished with the fields
// matching its outcome.
TEST_F(Remote, AnnouncedCommandIsClaimedRunAndFinishedWithItsOutcome) {
    struct Case {
        const char* name;
        std::function<QJsonObject(const QJsonObject&)> outcome;
        QJsonObject finish; // p_ok, p_result, p_error
    };
    // A thrown exception's message ends up in p_error just as a refusal's error text does.
    const std::vector<Case> cases{
        {"done",
         [](const QJsonObject&) {
             return QJsonObject{{"ok", true}, {"result", QJsonObject{{"temp", 420}}}};
         },
         {{"p_ok", true}, {"p_result", QJsonObject{{"temp", 420}}}, {"p_error", QJsonValue()}}},
        {"refused",
         [](const QJsonObject&) {
             return QJsonObject{{"ok", false}, {"error", "No rig connected."}};
         },
         {{"p_ok", false}, {"p_result", QJsonValue()}, {"p_error", "No rig connected."}}},
        {"threw",
         [](const QJsonObject&) -> QJsonObject { throw std::runtime_error("the rig went away"); },
         {{"p_ok", false}, {"p_result", QJsonValue()}, {"p_error", "the rig went away"}}},
    };
    listen();
    for (const Case& c : cases) {
        outcome = c.outcome;
        // The case name doubles as the command id, so each case's row can be looked up below.
        backend.insert(c.name, "set_temperature", QJsonObject{{"temp", 420}});
        clock.advance(200); // well before the first poll
        const auto& command = backend.commands.at(c.name);
        QJsonObject expected = c.finish;
        // The expected finish also carries the command's own id, added here since it differs per
        // case.
        expected.insert("p_id", c.name);
        EXPECT_EQ(command.finish, expected) << c.name;
        // Exactly one claim per command, even though the subscription and later polls could both
        // see it.
        EXPECT_EQ(backend.claimsOf(c.name), 1) << c.name;
    }
    EXPECT_EQ(ran, QStringList({"done", "refused", "threw"}));
}

TEST_F(Remote, SubscriptionAndPollSeeingOneIdClaimItOnce) {
    backend.latencyMs = 1500; // the announcement arrives after the poll has read the row
    listen();
    backend.insert("c1", "stop");
    // 6 s spans the first poll tick as well as the slow announcement, so both paths reach "c1".
    clock.advance(6000);
    EXPECT_TRUE(backend.polled.contains("c1")) << "the poll found it pending while its claim was on the way";
    // The second path to see the id must not claim it again.
    EXPECT_EQ(backend.claimsOf("c1"), 1);
    EXPECT_EQ(ran, QStringList({"c1"}));
}

// With the subscription down, only the poll can pick commands up.
TEST_F(Remote, PollTakesWhatTheSubscriptionMissedWithinItsWindowOnly) {
    backend.subscriptionUp = false;
    listen();
    backend.insert("fresh", "stop");
    // The 6500 passed last makes "old" count as older than the poll's 6 s window, going by the
    // expectation below.
    backend.insert("old", "stop", QJsonObject(), "Script", 6500);
    clock.advance(2500 + backend.latencyMs); // the first poll and its read
    // Three more backend latencies plus the handler's 30 ms sleep let the taken command run.
    clock.advance(3 * backend.latencyMs + 30);
    EXPECT_EQ(ran, QStringList({"fresh"})) << "taken within one poll period";
    // Many more poll ticks pass; none may take "old".
    clock.advance(20000);
    EXPECT_EQ(backend.claimsOf("old"), 0) << "older than 6 s: never taken here";
    EXPECT_EQ(backend.claimsOf("fresh"), 1);
}

TEST_F(Remote, FailedPollReadCountsAsNoRowsAndTheNextTickTriesAgain) {
    backend.subscriptionUp = false;
    // Every poll read fails while "poll" is in this list.
    backend.failing << "poll";
    listen();
    backend.insert("c1", "stop");
    // Covers the first tick, whose read fails and must not run anything.
    clock.advance(2600);
    EXPECT_TRUE(ran.isEmpty());
    backend.failing.clear();
    // Covers the next tick, whose read now succeeds and finds "c1" still inside the window.
    clock.advance(2600);
    EXPECT_EQ(ran, QStringList({"c1"}));
}

TEST_F(Remote, BackendGoneWhileListeningLeavesItToThePollAndRunsNothingTwice) {
    listen();
    backend.subscriptionUp = false; // gone: nothing announced, every read and claim fails
    backend.failing << "poll"
                    << "remote_claim";
    backend.insert("early", "stop");
    clock.advance(9000); // longer than the poll's window
    backend.insert("fresh", "set_brightness", QJsonObject{{"value", 10}});
    backend.failing.clear();
    backend.subscriptionUp = true; // back, and the channel has joined again
    clock.advance(2600);
    EXPECT_EQ(ran, QStringList({"fresh"})) << "the poll takes what is still in its window";
    // Replaying the announcements after the poll already claimed "fresh": the seen set ignores it,
    // and "early" reaches the backend too late.
    backend.announce("fresh");
    backend.announce("early");
    clock.advance(20000);
    EXPECT_EQ(ran, QStringList({"fresh"})) << "late announcements run nothing again";
    EXPECT_EQ(backend.claimsOf("fresh"), 1);
    EXPECT_EQ(backend.commands.at("fresh").status, "done");
    EXPECT_EQ(backend.commands.at("early").status, "expired") << "past its 10 s: refused, never run late";
}

TEST_F(Remote, SeenSetStartsAgainPastFiveHundredIds) {
    listen();
    backend.insert("first", "stop");
    clock.advance(200);
    ASSERT_EQ(backend.claimsOf("first"), 1);
    // Each id gets 100 ms, enough to claim, run for 30 ms and finish before the next one arrives.
    for (int i = 0; i < 500; ++i) { // 500 more distinct ids
        backend.insert(QStringLiteral("id-%1").arg(i), "stop");
        clock.advance(100);
    }
    ASSERT_EQ(ran.size(), 501);
    // The set was emptied by the 501st id: "first" is claimed again, and the backend refuses it.
    backend.commands.erase("first");
    backend.insert("first", "stop");
    backend.commands.at("first").status = "done";
    clock.advance(200);
    // A second claim shows the seen set no longer holds "first".
    EXPECT_EQ(backend.claimsOf("first"), 2);
    EXPECT_EQ(ran.count("first"), 1) << "the refused claim runs nothing";
}

TEST_F(Remote, BurstRunsOneAtATimeInOrderNoneLostNoneTwice) {
    listen();
    QStringList sent;
    // All fifty are inserted with no time passing, so their announcements queue up before any
    // handler runs.
    for (int i = 0; i < 50; ++i) {
        // Zero-padded ids keep sent in the same order as the inserts.
        sent << QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'));
        backend.insert(sent.back(), "set_brightness", QJsonObject{{"value", i}});
    }
    clock.advance(9000); // within the claim window of the last one
    EXPECT_EQ(ran, sent);
    // A peak of 1 shows each handler finished its 30 ms before the next began.
    EXPECT_EQ(mostAtOnce, 1);
    for (const QString& id : sent)
        EXPECT_EQ(backend.commands.at(id).status, "done") << id.toStdString();
}

TEST_F(Remote, StopEndsIntakeAtOnce) {
    listen();
    backend.insert("before", "stop");
    clock.advance(200);
    stop();
    EXPECT_EQ(backend.watchers, 0) << "the subscription is removed";
    // Even a working channel must deliver nothing once intake has stopped.
    backend.subscriptionUp = true;
    backend.insert("after", "start");
    clock.advance(30000);
    EXPECT_EQ(ran, QStringList({"before"}));
    EXPECT_EQ(backend.claimsOf("after"), 0);
}

TEST_F(Remote, CommandClaimedAsIntakeStopsIsReportedNotRun) {
    // 300 ms lets the test stop intake while the claim is still on its way.
    backend.latencyMs = 300;
    listen();
    backend.insert("late", "start");
    clock.advance(backend.latencyMs + 10); // announced; the claim is on its way
    ASSERT_EQ(backend.claimsOf("late"), 1);
    // Stop arrives between the claim being sent and its reply.
    stop();
    clock.advance(2000);
    EXPECT_TRUE(ran.isEmpty());
    // The claimed command is marked failed with a fixed text instead of running after intake
    // stopped.
    EXPECT_EQ(backend.commands.at("late").status, "failed");
    EXPECT_EQ(backend.commands.at("late").finish.value("p_error"), "Remote control was turned off in the app.");
}

TEST_F(Remote, KeysAreMadeHereAndOnlyTheirHashAndHintLeave) {
    // The padded name checks that it is trimmed before it is sent.
    TaskProbe<social::CreatedKey> probe(remote.createKey(QStringLiteral("  Home Assistant "), "settings"));
    clock.advance(100);
    ASSERT_TRUE(probe.done());
    const QString key = probe.value().key;
    EXPECT_EQ(probe.value().id, "key-1");
    // vrk_ followed by 32 letters and digits, leaving out I, O, l, 0 and 1.
    EXPECT_TRUE(QRegularExpression("^vrk_[A-HJ-NP-Za-km-z2-9]{32}$").match(key).hasMatch()) << key.toStdString();
    ASSERT_EQ(backend.created.size(), 1u);
    const QJsonObject sent = backend.created[0];
    EXPECT_EQ(sent.value("p_name"), "Home Assistant");
    EXPECT_EQ(sent.value("p_scope"), "settings");
    // Only the last four characters go out as the hint, and the hash is the SHA-256 hex of the
    // key's UTF-8 bytes.
    EXPECT_EQ(sent.value("p_hint"), key.right(4));
    EXPECT_EQ(sent.value("p_hash"),
              QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_FALSE(QJsonDocument(sent).toJson().contains(key.toUtf8())) << "the key itself never leaves";
    // Two keys made one after the other differ.
    EXPECT_NE(social::makeApiKey().key, social::makeApiKey().key);
}

TEST_F(Remote, UsageTodayReadsTodaysUtcRowAndTreatsAMissingTableAsZero) {
    struct Case {
        const char* name;
        std::optional<QString> user;
        QJsonValue row;
        QString code;             // an error code, or none
        std::optional<int> count; // none: raised
    };
    // "no session" expects 0 although a row is set; the two missing-table codes count as 0, and
    // any other error code raises.
    const std::vector<Case> cases{
        {"no session", std::nullopt, QJsonObject{{"calls", 7}}, {}, 0},
        {"no row", "user-1", QJsonValue(), {}, 0},
        {"a number", "user-1", QJsonObject{{"calls", 412}}, {}, 412},
        {"numeric text", "user-1", QJsonObject{{"calls", "37"}}, {}, 37},
        {"no table", "user-1", QJsonValue(), "PGRST205", 0},
        {"undefined table", "user-1", QJsonValue(), "42P01", 0},
        {"other error", "user-1", QJsonValue(), "42501", std::nullopt},
    };
    for (const Case& c : cases) {
        backend.userId = c.user;
        backend.usageRow = c.row;
        // Reset so one case's error does not carry into the next.
        backend.usageError.reset();
        if (!c.code.isEmpty()) {
            backend.usageError = social::BackendError{};
            backend.usageError->code = c.code;
            // The message is the same in every error case, so only the code decides between 0 and
            // a raise.
            backend.usageError->message = "permission denied";
        }
        // Turns a RemoteError into an empty optional so a raise can be compared with the case's
        // nullopt.
        auto attempt = [this]() -> QCoro::Task<std::optional<int>> {
            std::optional<int> count;
            try {
                count = co_await remote.remoteUsageToday();
            } catch (const social::RemoteError&) {
            }
            co_return count;
        };
        TaskProbe<std::optional<int>> probe(attempt());
        clock.advance(100);
        ASSERT_TRUE(probe.done()) << c.name;
        EXPECT_EQ(probe.value(), c.count) << c.name;
    }
    // The day asked for is today's date in UTC, not local time, in ISO form.
    EXPECT_EQ(backend.usageDays.first(), clock.localDateTime().toUTC().date().toString(Qt::ISODate));
}

TEST_F(Remote, ApiBaseDropsOneTrailingSlash) {
    // Compared as a whole string, so a leftover or doubled slash anywhere fails.
    EXPECT_EQ(remote.apiBase(), "http://127.0.0.1:54321/functions/v1/rig-api");
}

} // namespace
} // namespace vorpin::test
