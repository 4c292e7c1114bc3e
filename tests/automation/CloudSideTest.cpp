// The runner's cloud side on virtual time against an in-memory backend: what it publishes and
// when, the broadcast, the start steps, stop, and commands through the runner.
#include "automation/CloudSide.h"
#include "AutomationFixture.h"
#include "FakeLocalHost.h"
#include "automation/AutomationRunner.h"
#include "automation/AutomationSwitches.h"
#include "runtime/CredentialStore.h"
#include "social/FakeRemoteBackend.h"
#include "social/SocialStorage.h"

namespace vorpin::test {
namespace {

// A full snapshot of a connected, idle device whose temperature the tests vary.
QJsonObject snapshotAt(int temperature) {
    return {{"connected", true}, {"heating", false}, {"temperature", temperature}, {"target_temp", 420},
            {"profile", 1},      {"mode", "steady"}, {"light_mode", "Rainbow"},    {"brightness", 80},
            {"haptic", true},    {"auto_off", 5},    {"stealth", false},           {"battery", 90},
            {"charging", false}, {"countdown", 0}};
}

// 421 and 422 share a key while 420 differs, so the temperature is rounded to an even number.
// Battery, charging and countdown changes leave the key alone, and a missing temperature gives the
// same key as 0.
TEST(PublishChangeKey, RoundsTheTemperatureToEvenAndIgnoresBatteryChargingCountdown) {
    const QString at420 = automation::publishChangeKey(snapshotAt(420));
    const QString at421 = automation::publishChangeKey(snapshotAt(421));
    EXPECT_NE(at420, at421) << "421 rounds to 422";
    EXPECT_EQ(at421, automation::publishChangeKey(snapshotAt(422)));
    QJsonObject other = snapshotAt(420);
    other.insert("battery", 12);
    other.insert("charging", true);
    other.insert("countdown", 30);
    EXPECT_EQ(automation::publishChangeKey(other), at420);
    // A null brightness does change the key, unlike a missing temperature.
    other.insert("brightness", QJsonValue());
    EXPECT_NE(automation::publishChangeKey(other), at420);
    QJsonObject noTemperature = snapshotAt(0);
    noTemperature.remove("temperature");
    EXPECT_EQ(automation::publishChangeKey(noTemperature), automation::publishChangeKey(snapshotAt(0)));
}

// Fixture for CloudSide alone on virtual time, with a fake backend and a wrapper that records each
// command and answers ok after 10 ms. Members are built in order, so side gets the remote service
// and the clock before it.
class Cloud : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeRemoteBackend backend{clock};
    social::RemoteService remote{backend, clock};
    QJsonObject snapshot = snapshotAt(420);
    // The snapshot is read through this lambda at each publish, so a test changes the state by
    // assigning the field.
    automation::CloudSide side{remote, clock, [this] { return snapshot; }};
    std::vector<std::tuple<QString, QJsonValue, QString>> wrapped; // action, args, source

    // Stands in for the runner's wrapper, recording action, args and source for each command the
    // side receives.
    automation::CommandWrapper wrapper = [this](QString action, QJsonValue args, QString source) {
        return wrap(std::move(action), std::move(args), std::move(source));
    };
    QCoro::Task<QJsonObject> wrap(QString action, QJsonValue args, QString source) {
        wrapped.emplace_back(action, args, source);
        co_await clock.sleep(10);
        co_return QJsonObject{{"ok", true}, {"result", snapshot}};
    }

    // Every coroutine ends before the clock goes.
    void TearDown() override {
        // Stopping first, then advancing, lets the final publish and every waiting coroutine end
        // while the clock still exists.
        side.stop();
        clock.advance(60000);
    }

    void startAndSettle() {
        side.start(wrapper);
        // Five backend latencies give the start steps and the first publish time to finish.
        clock.advance(5 * backend.latencyMs);
    }
    std::vector<qint64> publishTimes() const {
        std::vector<qint64> times;
        for (const auto& p : backend.publishes)
            times.push_back(p.atMs);
        return times;
    }
};

TEST_F(Cloud, PublishesOnChangeOfItsKeyAndEveryTwentySecondsRegardless) {
    startAndSettle();
    ASSERT_EQ(backend.publishes.size(), 1u) << "forced at start";
    EXPECT_TRUE(backend.publishes[0].enabled);
    EXPECT_EQ(backend.publishes[0].state, snapshot);

    // One second of virtual time is enough for a key change to be seen and published.
    snapshot = snapshotAt(421);
    clock.advance(1000);
    EXPECT_EQ(backend.publishes.size(), 2u) << "420 -> 421 publishes";
    snapshot = snapshotAt(422);
    clock.advance(1000);
    EXPECT_EQ(backend.publishes.size(), 2u) << "421 -> 422 does not";

    const qint64 last = backend.publishes.back().atMs;
    // 25 s without a key change gives exactly one keep-alive, within 1 s of KEEP_ALIVE_MS after
    // the last publish.
    clock.advance(25000);
    ASSERT_EQ(backend.publishes.size(), 3u) << "a keep-alive publish";
    EXPECT_NEAR(backend.publishes.back().atMs - last, automation::CloudSide::KEEP_ALIVE_MS, 1000);
}

TEST_F(Cloud, BroadcastsEachPublishOnTheUsersChannel) {
    startAndSettle();
    ASSERT_EQ(backend.broadcasts.size(), 1u);
    const auto& channel = *backend.broadcasts[0];
    // The channel name is rig: followed by the channel token the backend hands out.
    EXPECT_EQ(channel.name, "rig:chan-token");
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0].value("online"), true);
    EXPECT_EQ(channel.sent[0].value("state").toObject(), snapshot);
    const QString updatedAt = channel.sent[0].value("updated_at").toString();
    EXPECT_TRUE(updatedAt.endsWith('Z')) << updatedAt.toStdString();
    const QDateTime sentAt = QDateTime::fromString(updatedAt, Qt::ISODateWithMs);
    EXPECT_EQ(sentAt.msecsTo(clock.localDateTime()), 5 * backend.latencyMs - 2 * backend.latencyMs)
        << "the time of the publish, after the channel token and the join";
}

TEST_F(Cloud, StartGoesOnWithoutChannelOrSession) {
    // Makes the my_channel call fail and drops the user id, yet start still reaches its publish.
    backend.failing << "my_channel";
    backend.userId.reset();
    startAndSettle();
    EXPECT_TRUE(backend.broadcasts.empty());
    EXPECT_EQ(backend.publishes.size(), 1u) << "state is still published";
    EXPECT_EQ(backend.watchers, 0) << "no session: no command intake";
}

TEST_F(Cloud, StopEndsEverythingAndPublishesTheDisabledStateLast) {
    startAndSettle();
    // A command inserted into the backend reaches the wrapper within 200 ms.
    backend.insert("c1", "set_brightness", QJsonObject{{"value", 10}});
    clock.advance(200);
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(std::get<2>(wrapped[0]), "Home Assistant") << "the key's name is the source";

    backend.latencyMs = 500; // a publish still on its way when the side stops
    snapshot = snapshotAt(500);
    clock.advance(1000);
    // Stop closes the watcher and the channel at once, and the disabled publish still ends up last
    // despite the slower one in flight.
    side.stop();
    EXPECT_EQ(backend.watchers, 0);
    EXPECT_TRUE(backend.broadcasts[0]->closed);
    clock.advance(3000);
    ASSERT_FALSE(backend.publishes.empty());
    EXPECT_FALSE(backend.publishes.back().enabled);
    EXPECT_EQ(backend.publishes.back().state, QJsonObject());
    const auto count = backend.publishes.size();
    // A command that arrives after stop is not run and causes no publish.
    backend.insert("c2", "start");
    clock.advance(30000);
    EXPECT_EQ(backend.publishes.size(), count) << "nothing after the disabled state";
    EXPECT_EQ(wrapped.size(), 1u);
}

TEST_F(Cloud, StoppedWhileStartingGoesNoFurther) {
    // With 300 ms latency, a stop at 10 ms lands during the first start step.
    backend.latencyMs = 300;
    side.start(wrapper);
    clock.advance(10);
    side.stop();
    clock.advance(5000);
    EXPECT_EQ(backend.watchers, 0);
    // The only publish is the disabled one; the enabled first publish never happens.
    ASSERT_EQ(backend.publishes.size(), 1u);
    EXPECT_FALSE(backend.publishes[0].enabled);
    for (const auto& channel : backend.broadcasts)
        EXPECT_TRUE(channel->closed);
}

// The runner with both sides over a real controller.
class CloudRunner : public AutomationTest {
protected:
    FakeLocalHost host;
    MemoryCredentialStore credentials;
    FakeRemoteBackend backend{clock};
    social::RemoteService remote{backend, clock};
    automation::AutomationSwitches switches{store};
    // The cloud side publishes the executor's live snapshot, read through the context.
    automation::CloudSide cloud{remote, clock, [this] { return context.snapshot(); }};
    automation::AutomationRunner runner{context, switches, host, store, credentials, clock};

    // Once registered, the cloud side is started and stopped by the runner as the switches and
    // Social change.
    CloudRunner() { runner.setCloudSide(&cloud); }
    ~CloudRunner() override {
        // Detached before the runner and the side are destroyed, then time runs so that pending
        // coroutines end.
        runner.setCloudSide(nullptr);
        clock.advance(60000); // every coroutine ends before the clock goes
    }

    void socialOn() {
        store.set(social::SOCIAL_ENABLED_KEY, QStringLiteral("1"));
        TaskProbe<void> probe(runner.reevaluateSocial());
        // Unlike the local-only fixture, 100 ms must pass here, because the cloud start waits on
        // backend calls.
        clock.advance(100);
        ASSERT_TRUE(probe.done());
    }
};

TEST_F(CloudRunner, CommandsRunThroughTheExecutorAndEndWithTheirStatus) {
    linkAndReport();
    switches.writeRemoteEnabled(true);
    switches.writeLocalEnabled(true);
    socialOn();
    ASSERT_TRUE(runner.cloudActive());
    ASSERT_TRUE(runner.localActive());
    const auto cloudBefore = backend.publishes.size();
    const auto localBefore = host.publishes.size();

    backend.insert("ok", "set_brightness", QJsonObject{{"value", 40}});
    clock.advance(300);
    // A successful command ends with status done and the snapshot in p_result; a refused one ends
    // failed, with its text in p_error.
    EXPECT_EQ(backend.commands.at("ok").status, "done");
    EXPECT_EQ(backend.commands.at("ok").finish.value("p_result").toObject().value("brightness"), 40);
    // The source comes from the command's key name, as in the Cloud fixture.
    EXPECT_EQ(runner.notice(), QStringLiteral("Home Assistant set brightness to 40%"));
    EXPECT_GT(backend.publishes.size(), cloudBefore) << "published at once on the cloud side";
    EXPECT_GT(host.publishes.size(), localBefore) << "and on the local side";

    // The fourth argument is the key, null here as for a deleted key, so the source falls back to
    // Remote.
    backend.insert("deleted key", "set_haptic", QJsonObject{{"enabled", false}}, QJsonValue());
    clock.advance(100);
    EXPECT_EQ(runner.notice(), QStringLiteral("Remote turned haptics off"));

    // 299 is below the 300 to 650 range, so the executor refuses it.
    backend.insert("refused", "set_temperature", QJsonObject{{"temp", 299}});
    clock.advance(100);
    EXPECT_EQ(backend.commands.at("refused").status, "failed");
    EXPECT_EQ(backend.commands.at("refused").finish.value("p_error"), "temp must be a whole number from 300 to 650");
}

TEST_F(CloudRunner, SwitchOrSocialOffStopsTheCloudSideWithTheDisabledState) {
    switches.writeRemoteEnabled(true);
    socialOn();
    ASSERT_TRUE(runner.cloudActive());
    ASSERT_EQ(backend.watchers, 1);

    // Switching off stops the side within 100 ms, leaving no watcher and a final disabled publish.
    switches.writeRemoteEnabled(false);
    clock.advance(100);
    EXPECT_FALSE(runner.cloudActive());
    EXPECT_EQ(backend.watchers, 0);
    EXPECT_FALSE(backend.publishes.back().enabled);

    switches.writeRemoteEnabled(true);
    clock.advance(100);
    ASSERT_TRUE(runner.cloudActive()) << "starts again from the beginning";
    EXPECT_TRUE(backend.publishes.back().enabled);
    // Social going off stops the cloud side in the same way.
    runner.setSocialOn(false);
    clock.advance(100);
    EXPECT_FALSE(runner.cloudActive());
    EXPECT_FALSE(backend.publishes.back().enabled);
}

} // namespace
} // namespace vorpin::test
