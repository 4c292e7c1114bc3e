// Connection lifecycle against the transport double: manual connects, the reconnect loop with
// its timers, drops, the user disconnect and the firmware read.
#include "RigFixture.h"
#include "RigTestJson.h"
#include "rig/RigFrames.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// An address the fixture never marks reachable, so any connect to it times out; tests use it as a
// different rig the loop must ignore, or as a stale stored id that a failed manual connect must
// leave in place.
const QString OTHER = QStringLiteral("AA:BB:CC:00:00:99");
// Scan filters: the loop scans for both of these (see the first loop test), while a manual chooser
// for "switchgo" is filtered to GO_SCAN alone.
const QString S2_SCAN = QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb");
const QString GO_SCAN = QStringLiteral("000055e4-0000-1000-8000-00805f9b34fb");

class ConnectTest : public RigTest {
protected:
    // Each test starts with RIG answering, so a connect to it succeeds after CONNECT_MS unless the
    // test clears `reachable` first.
    ConnectTest() { transport.reachable << RIG; }

    // The automatic paths read the rig's id and type from the store; without this call they make
    // no transport call at all.
    void storeRig(const QString& type = QStringLiteral("switch2")) {
        store.set(DEVICE_ID_KEY, RIG);
        store.set(DEVICE_TYPE_KEY, type);
    }
    // Queues RIG as the chooser's answer before connect opens it. The returned optional stays
    // empty while the task runs and is then set to its result.
    std::shared_ptr<std::optional<bool>> connectByHand(const QString& type = QStringLiteral("switch2"),
                                                       const QString& name = QStringLiteral("Rig")) {
        transport.chooserPicks << BleDevice{RIG, name};
        return start(service->connection().connect(type));
    }
    // The ASSERT ends the calling test early if the link is not up 200 ms of virtual time after
    // the connect began.
    void linkByHand() {
        auto linked = connectByHand();
        clock.advance(200);
        ASSERT_EQ(*linked, true);
    }
    // The virtual-clock times of each recorded call of `op`, in the order the transport saw them.
    std::vector<qint64> timesOf(const QString& op) const {
        std::vector<qint64> times;
        for (const auto& call : transport.callsOf(op))
            times.push_back(call.at);
        return times;
    }
};

} // namespace

// ---- Manual connect

TEST_F(ConnectTest, ManualConnectLinksThePickedRig) {
    // The name is padded with spaces; the state and the store both get it trimmed.
    auto linked = connectByHand(QStringLiteral("switchgo"), QStringLiteral("  Dab Station  "));
    clock.advance(FakeBleTransport::CONNECT_MS);
    ASSERT_EQ(*linked, true);

    EXPECT_EQ(transport.callsOf(QStringLiteral("requestDevice")).at(0).services, QStringList{GO_SCAN});
    // The chooser's filter holds only the chosen type's scan service, but the optional list names
    // all four services, so either layout can be reached after the pick.
    EXPECT_EQ(transport.lastOptionalServices,
              (QStringList{GO_SCAN, QStringLiteral("55535343-fe7d-4ae5-8fa9-9fafd205e455"), S2_SCAN,
                           QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb")}));
    // A manual connect passes no timeout, so the fake waits its DEFAULT_TIMEOUT_MS when the rig is
    // unreachable.
    EXPECT_EQ(transport.callsOf(QStringLiteral("connect")).at(0).timeoutMs, std::nullopt) << "the transport's default";
    EXPECT_EQ(transport.callsOf(QStringLiteral("startNotifications")).at(0).services,
              (QStringList{SWITCH_GO_LAYOUT.rigService, SWITCH_GO_LAYOUT.notifyChar}));
    // connectionId is 1 for the first link of the session. The firmware read has already finished
    // within the CONNECT_MS advance.
    EXPECT_TRUE(hasFields(state(), R"({"connected":true,"deviceType":"switchgo","linkName":"Dab Station",
        "connectionId":1,"a3ReceivedCount":0,"a9ReceivedCount":0,"postConnectSyncing":false,
        "linkFirmware":"V2-261202"})"));
    // The only write after a link is the time frame, built from the clock's local time and sent to
    // the go layout's write characteristic.
    ASSERT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(transport.writes[0].value, timeFrame(clock.localDateTime()));
    EXPECT_EQ(transport.writes[0].characteristic, SWITCH_GO_LAYOUT.writeChar);
    EXPECT_EQ(store.get(DEVICE_ID_KEY), RIG);
    EXPECT_EQ(store.get(DEVICE_TYPE_KEY), QStringLiteral("switchgo"));
    // Manual connects store the link name under a key per device type; automatic ones store
    // nothing (see the first loop test).
    EXPECT_EQ(store.get(QStringLiteral("switch2_device_name_switchgo")), QStringLiteral("Dab Station"));
    EXPECT_FALSE(service->connection().isConnecting());

    service->handleNotificationData(StatusFrame{}.bytes());
    EXPECT_EQ(state().a9ReceivedCount, 1) << "reports go to the decoder";
}

// With a stored rig and auto-connect on, the loop is already scanning; no pick is queued, so the
// chooser fails as cancelled.
TEST_F(ConnectTest, CancelledChooserReturnsFalseAndTheLoopRunsAgain) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    ASSERT_TRUE(transport.isScanning());
    auto linked = start(service->connection().connect(QStringLiteral("switch2"))); // nobody picks
    EXPECT_EQ(*linked, false);
    std::vector<QString> order;
    for (const auto& call : transport.calls)
        order.push_back(call.op);
    // Comparing positions in the recorded call order checks that the loop's scan stops before the
    // chooser opens.
    const auto stop = std::find(order.begin(), order.end(), QStringLiteral("stopLEScan"));
    const auto choose = std::find(order.begin(), order.end(), QStringLiteral("requestDevice"));
    EXPECT_LT(stop, choose) << "the loop's scan stops before the chooser opens";
    // Two scans: the one started by enabling auto-connect, and the restart after the cancelled
    // chooser.
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), 2) << "the loop watches again";
    EXPECT_TRUE(transport.isScanning());
    EXPECT_FALSE(core().hasLinkedDevice());
    EXPECT_EQ(transport.count(QStringLiteral("disconnect")), 0) << "no device was chosen";
}

// Each case builds its own clock, store, transport and controller, so every fault starts from an
// empty record. runMs is how long that failure takes in virtual time; the extra 100 ms leaves a
// margin past it.
TEST_F(ConnectTest, FailedManualConnectsLeaveNothingLinked) {
    struct Case {
        const char* what;
        std::function<void(FakeBleTransport&)> fault;
        qint64 runMs;
    };
    const Case cases[] = {
        {"connect times out", [](FakeBleTransport& t) { t.reachable.clear(); }, 10000},
        {"notifications refused", [](FakeBleTransport& t) { t.notifyFailure = QStringLiteral("Not permitted"); }, 200},
        {"no adapter", [](FakeBleTransport& t) { t.initializeFailure = QStringLiteral("No Bluetooth adapter found"); },
         0},
    };
    for (const Case& c : cases) {
        VirtualScheduler clock;
        KeyValueStore store;
        FakeBleTransport transport(clock);
        transport.reachable << RIG;
        c.fault(transport);
        // A stored id is what lets the loop start; storing OTHER also shows that a failed manual
        // connect never overwrites it.
        store.set(DEVICE_ID_KEY, OTHER); // the rig picked last time, switched off now
        RigController service(clock, store, transport);
        service.connection().setAutoConnectEnabled(true);
        transport.chooserPicks << BleDevice{RIG, QStringLiteral("Rig")};
        auto linked = std::make_shared<std::optional<bool>>();
        // The lambda coroutine awaits the connect and writes its result into the same kind of
        // shared optional that `start` returns.
        spawn([](QCoro::Task<bool> t,
                 auto out) -> QCoro::Task<> { *out = co_await t; }(service.connection().connect(SWITCH2), linked),
              QStringLiteral("connect"));
        clock.advance(c.runMs + 100);
        EXPECT_EQ(*linked, false) << c.what;
        EXPECT_FALSE(rig::RigControllerTestAccess::Core(service).hasLinkedDevice()) << c.what;
        EXPECT_FALSE(service.getState().connected) << c.what;
        EXPECT_FALSE(transport.isConnected(RIG)) << c.what;
        EXPECT_EQ(store.get(DEVICE_ID_KEY), OTHER) << c.what;
        EXPECT_FALSE(service.connection().isConnecting()) << c.what;
        // After every one of these failures the reconnect loop is running again, just as after a
        // cancelled chooser.
        EXPECT_TRUE(service.connection().reconnectLoop().isRunning()) << c.what << ": the loop runs again";
        EXPECT_TRUE(transport.writes.empty()) << c.what;
    }
}

// ---- The reconnect loop

TEST_F(ConnectTest, LoopConnectsAboutTwoSecondsAfterTheScanSeesTheStoredRig) {
    storeRig(QStringLiteral("switchgo"));
    service->connection().setAutoConnectEnabled(true);
    ASSERT_TRUE(transport.isScanning());
    EXPECT_EQ(transport.callsOf(QStringLiteral("requestLEScan")).at(0).services, (QStringList{S2_SCAN, GO_SCAN}));
    clock.advance(5000);
    transport.advertise(OTHER);
    EXPECT_TRUE(transport.isScanning()) << "another rig is ignored";
    // Seeing the stored rig stops the scan and starts a settle wait. The connect goes out exactly
    // AUTO_CONNECT_SETTLE_MS later, not one millisecond sooner.
    transport.advertise(RIG);
    EXPECT_FALSE(transport.isScanning());
    clock.advance(AUTO_CONNECT_SETTLE_MS - 1);
    EXPECT_EQ(transport.count(QStringLiteral("connect")), 0);
    clock.advance(1);
    ASSERT_EQ(transport.count(QStringLiteral("connect")), 1);
    // Automatic connects pass AUTO_CONNECT_TIMEOUT_MS, unlike the manual connect's transport
    // default.
    EXPECT_EQ(transport.callsOf(QStringLiteral("connect")).at(0).timeoutMs, AUTO_CONNECT_TIMEOUT_MS);
    clock.advance(FakeBleTransport::CONNECT_MS);
    // An automatic link has no link name, and it shows postConnectSyncing until
    // POST_CONNECT_SYNCING_MS after the link is up.
    EXPECT_TRUE(hasFields(state(), R"({"connected":true,"deviceType":"switchgo","linkName":null,
        "postConnectSyncing":true,"a9ReceivedCount":0})"));
    EXPECT_EQ(transport.writes.at(0).characteristic, SWITCH_GO_LAYOUT.writeChar);
    EXPECT_FALSE(service->connection().reconnectLoop().isRunning());
    EXPECT_FALSE(store.get(QStringLiteral("switch2_device_name_switchgo"))) << "automatic connects store nothing";
    clock.advance(POST_CONNECT_SYNCING_MS - 1);
    EXPECT_TRUE(state().postConnectSyncing);
    clock.advance(1);
    EXPECT_FALSE(state().postConnectSyncing);
}

TEST_F(ConnectTest, AfterADropNoScanForFifteenSecondsThenTheLoopReconnects) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    transport.advertise(RIG);
    // 3000 ms covers the settle wait and the connect.
    clock.advance(3000);
    ASSERT_TRUE(state().connected);
    // Heating is set so that the drop's reset of the reported fields can be seen.
    service->handleNotificationData(StatusFrame{.heating = true}.bytes());
    const int link = state().connectionId;
    published.clear();

    transport.dropLink(RIG);
    EXPECT_TRUE(hasFields(state(), R"({"connected":false,"heating":false,"deviceType":null,"postConnectSyncing":false,
        "linkName":null,"linkFirmware":null})"));
    // Each link's end increments connectionId; the firmware tests below show that late results
    // from an older link are dropped.
    EXPECT_EQ(state().connectionId, link + 1);
    EXPECT_FALSE(core().hasLinkedDevice());
    const int scans = transport.count(QStringLiteral("requestLEScan"));
    // The quiet time after a drop ends exactly at RECONNECT_AFTER_DROP_MS: no scan one millisecond
    // before it, one scan at it.
    clock.advance(RECONNECT_AFTER_DROP_MS - 1);
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), scans);
    clock.advance(1);
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), scans + 1);
    transport.advertise(RIG);
    clock.advance(AUTO_CONNECT_SETTLE_MS + FakeBleTransport::CONNECT_MS);
    EXPECT_TRUE(state().connected);
}

// The drop comes at about t = 3000. Auto-connect goes off 5000 ms later and stays off for 20000
// ms, so turning it back on finds the quiet time over and scans at once.
TEST_F(ConnectTest, SettingOffDuringTheQuietTimeCancelsItAndOnAgainWaitsOnlyTheRest) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    transport.advertise(RIG);
    clock.advance(3000);
    transport.dropLink(RIG);
    clock.advance(5000);
    service->connection().setAutoConnectEnabled(false);
    clock.advance(20000);
    const int scans = transport.count(QStringLiteral("requestLEScan"));
    // Turning auto-connect off cancels the pending wait after the drop.
    EXPECT_FALSE(service->connection().reconnectLoop().isWaitingAfterDrop());
    service->connection().setAutoConnectEnabled(true); // 25 s after the drop: no quiet time left
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), scans + 1);
}

TEST_F(ConnectTest, AFailedAttemptPausesOneSecondThenScansAgain) {
    storeRig();
    // Nothing answers, so the loop's attempt can only time out.
    transport.reachable.clear();
    service->connection().setAutoConnectEnabled(true);
    transport.advertise(RIG);                                        // t = 0
    clock.advance(AUTO_CONNECT_SETTLE_MS + AUTO_CONNECT_TIMEOUT_MS); // the attempt times out at 7000
    // After the timeout the loop asks getDevices for the stored id; `known` is empty here, so no
    // second connect follows.
    EXPECT_EQ(transport.count(QStringLiteral("getDevices")), 1);
    EXPECT_EQ(transport.count(QStringLiteral("connect")), 1) << "the transport knows no devices: no second try";
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), 1);
    // After the failure the loop pauses for exactly AUTO_RETRY_PAUSE_MS before its second scan.
    clock.advance(AUTO_RETRY_PAUSE_MS - 1);
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), 1);
    clock.advance(1);
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), 2);
    EXPECT_TRUE(service->connection().reconnectLoop().isRunning());
}

// With `known` holding the rig, a failed connect is retried once. The first try starts at 0 while
// RIG is unreachable, so it fails at AUTO_CONNECT_TIMEOUT_MS even though RIG becomes reachable 1
// ms earlier; the second try starts then and answers after CONNECT_MS.
TEST_F(ConnectTest, AFailedConnectTriesOnceMoreWhenTheTransportKnowsTheRig) {
    storeRig();
    transport.reachable.clear();
    transport.known = {BleDevice{RIG, QStringLiteral("Rig")}};
    service->connection().setAutoConnectEnabled(true);
    auto linked = start(service->connection().tryAutoConnect());
    clock.advance(AUTO_CONNECT_TIMEOUT_MS - 1);
    transport.reachable << RIG; // found in time for the second try
    clock.advance(1 + FakeBleTransport::CONNECT_MS);
    EXPECT_EQ(*linked, true);
    EXPECT_EQ(timesOf(QStringLiteral("connect")), (std::vector<qint64>{0, AUTO_CONNECT_TIMEOUT_MS}));
}

TEST_F(ConnectTest, WithoutScanningEachDirectAttemptBeginsSevenSecondsAfterThePreviousEnded) {
    storeRig();
    transport.reachable.clear();
    // A failed scan marks scanning unsupported, and the loop falls back to timed direct attempts.
    transport.scanFailure = QStringLiteral("Bluetooth is powered off");
    service->connection().setAutoConnectEnabled(true);
    EXPECT_TRUE(service->connection().reconnectLoop().scanUnsupported());
    clock.advance(40000);
    // Attempts at 6000 (4000 + 2000), each lasting 5000, then 1000 + 4000 + 2000 after its end.
    EXPECT_EQ(timesOf(QStringLiteral("connect")), (std::vector<qint64>{6000, 18000, 30000}));
    EXPECT_EQ(transport.count(QStringLiteral("requestLEScan")), 1) << "never scans again";
    // The attempt at 30000 ends at 35000, so the next one starts at 42000; RIG has been reachable
    // since 40000, so it links well within the 12000 ms advance.
    transport.reachable << RIG;
    clock.advance(12000);
    EXPECT_TRUE(state().connected);
}

// A user disconnect stops notifications, drops the link, resets the state and sets a block. Every
// automatic entry point below is then tried in turn over 120 s of virtual time.
TEST_F(ConnectTest, UserDisconnectBlocksEveryAutomaticPathUntilAManualConnect) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    linkByHand();
    spawn(service->connection().disconnect(), QStringLiteral("disconnect"));
    clock.advance(100);
    EXPECT_EQ(transport.count(QStringLiteral("stopNotifications")), 1);
    EXPECT_FALSE(transport.isConnected(RIG));
    EXPECT_TRUE(hasFields(state(), R"({"connected":false,"heating":false,"deviceType":null,"linkName":null})"));
    EXPECT_TRUE(service->connection().isUserDisconnected());

    // Only calls recorded after this point are checked for scans.
    const std::size_t callsBefore = transport.calls.size();
    service->connection().setAutoConnectEnabled(false);
    service->connection().setAutoConnectEnabled(true);
    service->connection().startBackgroundScan();
    service->connection().handleDisconnect();
    auto attempt = start(service->connection().tryAutoConnect());
    clock.advance(120000);
    EXPECT_EQ(*attempt, false);
    EXPECT_EQ(transport.count(QStringLiteral("connect")), 1) << "only the manual one";
    for (std::size_t i = callsBefore; i < transport.calls.size(); ++i)
        EXPECT_NE(transport.calls[i].op, QStringLiteral("requestLEScan"));
    EXPECT_FALSE(state().connected);

    // A second manual connect clears the block, so a later drop again leads to a scan once the
    // quiet time ends.
    linkByHand();
    EXPECT_FALSE(service->connection().isUserDisconnected());
    transport.dropLink(RIG);
    clock.advance(RECONNECT_AFTER_DROP_MS);
    EXPECT_TRUE(transport.isScanning()) << "a manual connect lifts the block";
}

// Every way a link ends (drop, user disconnect, a failed subscribe) leaves the same record:
// no link, no session and no "Syncing" overlay, and no post-connect timer left to fire later.
TEST_F(ConnectTest, AUserDisconnectRightAfterAnAutomaticConnectEndsTheSyncingOverlay) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    // tryAutoConnect is called directly, so there is no scan and no settle wait; the link is up
    // after CONNECT_MS.
    auto attempt = start(service->connection().tryAutoConnect());
    clock.advance(FakeBleTransport::CONNECT_MS);
    ASSERT_EQ(*attempt, true);
    ASSERT_TRUE(state().postConnectSyncing);
    service->handleNotificationData(StatusFrame{.heating = true}.bytes());

    spawn(service->connection().disconnect(), QStringLiteral("disconnect"));
    clock.advance(100);
    EXPECT_TRUE(hasFields(state(), R"({"connected":false,"heating":false,"deviceType":null,
        "postConnectSyncing":false})"));
    // Published states are cleared first, so any state the cancelled post-connect timer would
    // publish shows up.
    published.clear();
    clock.advance(POST_CONNECT_SYNCING_MS);
    EXPECT_TRUE(published.empty()) << "the post-connect timer ended with the link";
}

// With no stored rig, none of these calls reaches the transport, not even initialize.
TEST_F(ConnectTest, WithoutAStoredRigAutoConnectDoesNothing) {
    service->connection().setAutoConnectEnabled(true);
    service->connection().startBackgroundScan();
    auto attempt = start(service->connection().tryAutoConnect());
    clock.advance(60000);
    EXPECT_EQ(*attempt, false);
    EXPECT_TRUE(transport.calls.empty());
}

TEST_F(ConnectTest, AutomaticAttemptsDoNotOverlap) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    auto first = start(service->connection().tryAutoConnect());
    // A second attempt while the first is still in flight returns false at once, without a
    // connect.
    auto second = start(service->connection().tryAutoConnect());
    EXPECT_EQ(*second, false);
    clock.advance(FakeBleTransport::CONNECT_MS);
    EXPECT_EQ(*first, true);
    EXPECT_EQ(transport.count(QStringLiteral("connect")), 1);
    EXPECT_FALSE(transport.isScanning()) << "the loop's scan ends with the link";
    auto third = start(service->connection().tryAutoConnect());
    EXPECT_EQ(*third, false) << "a rig is already connected";
}

TEST_F(ConnectTest, AnAutomaticAttemptThatFindsAManualConnectStartedMeanwhileLetsItsLinkGo) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    // The automatic attempt is connecting from 0 to 100. The manual connect at 50 must wait; the
    // attempt then sees it, disconnects its own link for DISCONNECT_MS and returns false, and only
    // then does the manual connect begin.
    auto automatic = start(service->connection().tryAutoConnect()); // connecting until t = 100
    clock.advance(50);
    auto manual = connectByHand(QStringLiteral("switch2"), QStringLiteral("Picked"));
    clock.advance(50 + FakeBleTransport::DISCONNECT_MS);
    EXPECT_EQ(*automatic, false);
    EXPECT_FALSE(manual->has_value());
    clock.advance(FakeBleTransport::CONNECT_MS);
    EXPECT_EQ(*manual, true);
    const auto connects = timesOf(QStringLiteral("connect"));
    const auto disconnects = timesOf(QStringLiteral("disconnect"));
    ASSERT_EQ(connects.size(), 2u);
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_LT(disconnects[0], connects[1]) << "the manual connect waits until the attempt let go";
    // The surviving link is the manual one: it has the picked name and no syncing overlay.
    EXPECT_TRUE(hasFields(state(), R"({"connected":true,"linkName":"Picked","postConnectSyncing":false})"));
    EXPECT_TRUE(transport.isConnected(RIG));
}

TEST_F(ConnectTest, ADropWhileTheAttemptSendsTheTimeFrameStillRestartsTheLoop) {
    storeRig();
    service->connection().setAutoConnectEnabled(true);
    transport.advertise(RIG);
    transport.nextWrite(300); // the time frame
    // The time frame takes 300 ms, so when the state shows connected the write is still in flight,
    // and the drop arrives while the attempt is still sending it.
    clock.advance(AUTO_CONNECT_SETTLE_MS + FakeBleTransport::CONNECT_MS + 100);
    ASSERT_TRUE(state().connected);
    transport.dropLink(RIG);
    clock.advance(RECONNECT_AFTER_DROP_MS);
    EXPECT_TRUE(transport.isScanning());
}

// ---- Firmware

TEST_F(ConnectTest, FirmwareReadRetriesOnceAfterTwoSeconds) {
    // Reads are served in order: the first fails, and the second returns the version followed by a
    // control byte and a space, which the stored firmware leaves out.
    transport.reads = {{0, Result<QByteArray>::fail(QStringLiteral("Read timed out"))},
                       {0, Result<QByteArray>::ok(QByteArrayLiteral("V2-261210\x01 "))}};
    linkByHand();
    // The first read has failed by now; the retry waits FIRMWARE_RETRY_MS.
    EXPECT_EQ(state().linkFirmware, std::nullopt);
    clock.advance(FIRMWARE_RETRY_MS);
    EXPECT_EQ(state().linkFirmware, QStringLiteral("V2-261210"));
    EXPECT_EQ(transport.count(QStringLiteral("read")), 2);
}

// After two failures a warning is logged to stderr, and no third read follows even 10 s later.
TEST_F(ConnectTest, FirmwareReadFailingTwiceLogsTheWarning) {
    transport.reads = {{0, Result<QByteArray>::fail(QStringLiteral("Read timed out"))},
                       {0, Result<QByteArray>::fail(QStringLiteral("Read timed out"))}};
    testing::internal::CaptureStderr();
    linkByHand();
    clock.advance(FIRMWARE_RETRY_MS);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[BLE] could not read firmware version"), std::string::npos) << log;
    EXPECT_EQ(state().linkFirmware, std::nullopt);
    clock.advance(10000);
    EXPECT_EQ(transport.count(QStringLiteral("read")), 2);
}

TEST_F(ConnectTest, ALateFirmwareResultIsDroppedAfterAReconnect) {
    // The first link's read answers only after 3000 ms. By then the link has dropped and a second
    // link has read NEW at once, so the old answer must not overwrite it.
    transport.reads = {{3000, Result<QByteArray>::ok(QByteArrayLiteral("OLD-250101"))},
                       {0, Result<QByteArray>::ok(QByteArrayLiteral("NEW-261215"))}};
    linkByHand();
    transport.dropLink(RIG);
    linkByHand();
    EXPECT_EQ(state().linkFirmware, QStringLiteral("NEW-261215"));
    clock.advance(5000);
    EXPECT_EQ(state().linkFirmware, QStringLiteral("NEW-261215"));
}

TEST_F(ConnectTest, ARetryIsDroppedWhenTheLinkChangedDuringItsPause) {
    // The first link's read fails and schedules a retry. The relink reads NEW, and the retry pause
    // then ends on the newer link and reads nothing, so STALE is never consumed.
    transport.reads = {{0, Result<QByteArray>::fail(QStringLiteral("Read timed out"))},
                       {0, Result<QByteArray>::ok(QByteArrayLiteral("NEW-261215"))},
                       {0, Result<QByteArray>::ok(QByteArrayLiteral("STALE-250101"))}};
    linkByHand();
    transport.dropLink(RIG);
    linkByHand(); // reads NEW-261215
    clock.advance(FIRMWARE_RETRY_MS * 2);
    EXPECT_EQ(state().linkFirmware, QStringLiteral("NEW-261215"));
    EXPECT_EQ(transport.count(QStringLiteral("read")), 2);
}
