// The controller against the simulated rigs through the real bridge and host transport, all on
// the virtual clock: the connection lifecycle, the page's chooser, and whole-profile writes.
#include "RigTestJson.h"
#include "ble/BleBridge.h"
#include "ble/DeviceChooser.h"
#include "ble/HostTransport.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileWriter.h"
#include "rig/HoldDurationSync.h"
#include "rig/RigController.h"
#include "rig/RigFacade.h"
#include "rig/RigProfileOps.h"
#include "runtime/KeyValueStore.h"
#include "runtime/VirtualScheduler.h"
#include "sim/SimulatedBluetooth.h"
#include "support/TaskProbe.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;
using sim::SimulatedBluetooth;

namespace {

const QString SWITCH2_ID = SimulatedBluetooth::SWITCH2_ID;
// This is the name the scripted chooser hands back on a pick, so a manual link's linkName equals
// it.
const QString SWITCH2_NAME = QStringLiteral("Switch 2 (simulated)");

// Passes everything to the host transport; a test can make scanning fail, make the next
// firmware reads slow, and see when connects and disconnects were asked for.
class ScriptedTransport final : public BleTransport {
public:
    // Holds references only, so the wrapped transport and clock must outlive it.
    ScriptedTransport(BleTransport& inner, Scheduler& clock) : inner_(inner), clock_(clock) {}

    // When it is non-empty, every scan request fails with this text and never reaches the inner
    // transport.
    QString scanFailure;
    // Each read takes the front entry as its extra delay in ms. Once the list is empty, reads are
    // not delayed.
    QList<qint64> readDelays;
    // Virtual-clock times of each connect call, recorded before the call is passed on.
    QList<qint64> connectStarts;
    // Virtual-clock times of each disconnect call, recorded before the call is passed on.
    QList<qint64> disconnects;

    QCoro::Task<Status> initialize() override { return inner_.initialize(); }
    QCoro::Task<Status> requestLEScan(QStringList services, ScanCallback onResult) override {
        if (!scanFailure.isEmpty())
            return failed(scanFailure);
        return inner_.requestLEScan(std::move(services), std::move(onResult));
    }
    QCoro::Task<> stopLEScan() override { return inner_.stopLEScan(); }
    QCoro::Task<Result<BleDevice>> requestDevice(QStringList services, QStringList optional) override {
        return inner_.requestDevice(std::move(services), std::move(optional));
    }
    QCoro::Task<Status> connect(QString deviceId, DropCallback onDrop, std::optional<int> timeoutMs) override {
        connectStarts << clock_.nowMs();
        return inner_.connect(std::move(deviceId), std::move(onDrop), timeoutMs);
    }
    QCoro::Task<> disconnect(QString deviceId) override {
        disconnects << clock_.nowMs();
        return inner_.disconnect(std::move(deviceId));
    }
    QCoro::Task<QList<BleDevice>> getDevices(QStringList ids) override { return inner_.getDevices(std::move(ids)); }
    QCoro::Task<Status> startNotifications(QString d, QString s, QString c, NotifyHandler handler) override {
        return inner_.startNotifications(std::move(d), std::move(s), std::move(c), std::move(handler));
    }
    QCoro::Task<Status> stopNotifications(QString d, QString s, QString c) override {
        return inner_.stopNotifications(std::move(d), std::move(s), std::move(c));
    }
    QCoro::Task<Status> write(QString d, QString s, QString c, QByteArray value) override {
        return inner_.write(std::move(d), std::move(s), std::move(c), std::move(value));
    }
    QCoro::Task<Result<QByteArray>> read(QString d, QString s, QString c) override {
        return slowRead(inner_.read(std::move(d), std::move(s), std::move(c)),
                        readDelays.isEmpty() ? 0 : readDelays.takeFirst(), clock_);
    }

private:
    // A coroutine, so a failure can be returned as an already-finished task of the same type.
    static QCoro::Task<Status> failed(QString error) { co_return Status::fail(std::move(error)); }
    // The value as read now, delivered late.
    static QCoro::Task<Result<QByteArray>> slowRead(QCoro::Task<Result<QByteArray>> read, qint64 delayMs,
                                                    Scheduler& clock) {
        // The value is taken before the sleep, so a late answer carries what the rig held at read
        // time, even if the rig changed meanwhile.
        Result<QByteArray> value = co_await read;
        if (delayMs > 0)
            co_await clock.sleep(delayMs);
        co_return value;
    }

    BleTransport& inner_;
    Scheduler& clock_;
};

// Members are built in declaration order, and each one uses those above it: the radio and bridge
// use the clock, the host uses the bridge and chooser, and the scripted transport wraps the host.
// Reordering them would pass references to unbuilt objects.
class RigOnSim : public ::testing::Test {
protected:
    RigOnSim() {
        chooser.addRequestObserver([this](const ChooserRequest& request) { onChooserRequest(request); });
        // Only the first sighting of the simulated rig is kept, so timing checks measure from when
        // it was first seen.
        QObject::connect(&bridge, &BleBridge::scanResult, [this](const BleScanEvent& e) {
            if (e.deviceId == SWITCH2_ID && !seenAt)
                seenAt = clock.nowMs();
        });
    }

    // The user picks `pick` in the chooser 300 ms after it opens (or closes it).
    void onChooserRequest(const ChooserRequest& request) {
        // Collects the service filters of every chooser request, so a test can check what the page
        // was asked to show.
        chooserServices << request.services;
        const qint64 requestId = request.requestId;
        // `pick` is read when the timer fires, not when the request arrives, so a test can still
        // change it during those 300 ms.
        clock.callAfter(300, [this, requestId] {
            if (pick)
                chooser.pick(requestId, BleDevice{*pick, SWITCH2_NAME});
            else
                chooser.cancel(requestId);
        });
    }
    // The 1000 ms advance covers the 300 ms chooser delay plus the simulated link setup. The
    // result is true only if the connect finished in that time and succeeded.
    bool connectByHand() {
        pick = SWITCH2_ID;
        TaskProbe<bool> linked(rig.connection().connect(SWITCH2));
        clock.advance(1000);
        return linked.done() && linked.value();
    }
    sim::SimPeripheral& rigRadio() { return radio.switch2(); }
    const sim::SimRig& simRig() { return radio.switch2().rig(); }
    const RigState& state() const { return rig.getState(); }

    VirtualScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    DialogDeviceChooser chooser;
    HostTransport host{bridge, chooser};
    ScriptedTransport transport{host, clock};
    KeyValueStore store;
    RigController rig{clock, store, transport};
    RigFacade facade{rig};
    // Unset means the chooser is cancelled instead of answered.
    std::optional<QString> pick;
    QList<QStringList> chooserServices;
    std::optional<qint64> seenAt;
};

} // namespace

TEST_F(RigOnSim, ManualConnectThroughThePagesChooserThenHeat) {
    ASSERT_TRUE(connectByHand());
    // The page's chooser is asked for the scan service of the Switch 2 layout only.
    EXPECT_EQ(chooserServices, QList<QStringList>{{SWITCH2_LAYOUT.scanService}});
    EXPECT_TRUE(hasFields(state(), R"json({"connected":true,"deviceType":"switch2","linkName":"Switch 2 (simulated)",
        "linkFirmware":"SW2-261215-A","linkSerial":"SW2SIM000102","a3ReceivedCount":5,"profile":1})json"));
    EXPECT_GE(state().a9ReceivedCount, 1);
    // The first frame the simulated rig logged starts with 0xB1, the time frame's code.
    EXPECT_EQ(static_cast<quint8>(simRig().frames().value(0).at(0)), 0xB1) << "the time frame first";
    // The linked device id is saved under DEVICE_ID_KEY, which the automatic loop reads in the
    // later tests.
    EXPECT_EQ(store.get(DEVICE_ID_KEY), SWITCH2_ID);

    TaskProbe<bool> heat(rig.startHeat());
    // The heat command is checked as done without advancing the clock.
    ASSERT_TRUE(heat.done());
    EXPECT_TRUE(heat.value());
    EXPECT_EQ(simRig().frames().last().toHex(' '),
              QByteArray("b9 14 00 01 00 01 1a 01 0f 0f aa aa 00 64 00 00 00 00 00 b9"));
    // The simulated rig reports heating only after time passes, so both checks wait 3000 ms.
    clock.advance(3000);
    EXPECT_TRUE(simRig().state().heating);
    EXPECT_TRUE(state().heating);
}

// A saved device id plus auto-connect makes the background loop run. The cancelled chooser only
// fails the manual attempt, and the loop keeps scanning and connects on its own once the settle
// time has passed.
TEST_F(RigOnSim, CancelledChooserLeavesTheLoopWatching) {
    store.set(DEVICE_ID_KEY, SWITCH2_ID);
    rig.connection().setAutoConnectEnabled(true);
    pick.reset();
    TaskProbe<bool> linked(rig.connection().connect(SWITCH2));
    clock.advance(300);
    ASSERT_TRUE(linked.done());
    EXPECT_FALSE(linked.value());
    EXPECT_TRUE(bridge.isScanning()) << "the loop watches again";
    EXPECT_TRUE(bridge.connectedIds().isEmpty());
    clock.advance(AUTO_CONNECT_SETTLE_MS + 1000);
    EXPECT_TRUE(state().connected) << "and finds the rig";
}

// The pair of advances around RECONNECT_AFTER_DROP_MS pins the quiet time after a drop to the
// exact millisecond. The connect then starts exactly AUTO_CONNECT_SETTLE_MS after the first
// sighting.
TEST_F(RigOnSim, OutOfRangeQuietTimeScanSettleAndReconnect) {
    ASSERT_TRUE(connectByHand());
    rig.connection().setAutoConnectEnabled(true);
    const qint64 dropAt = clock.nowMs();
    rigRadio().setInRange(false);
    EXPECT_FALSE(state().connected);
    clock.advance(RECONNECT_AFTER_DROP_MS - 1);
    EXPECT_FALSE(bridge.isScanning());
    clock.advance(1);
    EXPECT_TRUE(bridge.isScanning());
    clock.advance(10000);
    EXPECT_FALSE(seenAt) << "out of range";
    rigRadio().setInRange(true);
    clock.advance(1500);
    ASSERT_TRUE(seenAt);
    EXPECT_FALSE(bridge.isScanning()) << "the scan ends once the rig is seen";
    clock.advance(AUTO_CONNECT_SETTLE_MS + 500);
    // Two starts are expected: the manual connect and the automatic reconnect.
    ASSERT_EQ(transport.connectStarts.size(), 2);
    EXPECT_EQ(transport.connectStarts.last() - *seenAt, AUTO_CONNECT_SETTLE_MS);
    EXPECT_GT(transport.connectStarts.last(), dropAt + RECONNECT_AFTER_DROP_MS);
    // The automatic link goes through no chooser, so it has no name to report.
    EXPECT_TRUE(hasFields(state(), R"({"connected":true,"postConnectSyncing":true,"linkName":null})"));
    EXPECT_TRUE(rigRadio().isConnected());
}

// The attempt is due AUTO_CONNECT_SETTLE_MS after the sighting. The rig is out of range by then,
// so the attempt runs until its timeout. The checks bound the pause after it: there is still no
// scan 500 ms later, and there is one 600 ms after that.
TEST_F(RigOnSim, AFailedAttemptPausesThenScansAgain) {
    store.set(DEVICE_ID_KEY, SWITCH2_ID);
    rig.connection().setAutoConnectEnabled(true);
    clock.advance(100);
    ASSERT_TRUE(seenAt);
    rigRadio().setInRange(false); // gone before the attempt
    const qint64 attemptAt = *seenAt + AUTO_CONNECT_SETTLE_MS;
    // The advance is computed from the current time so the clock lands 500 ms after the attempt's
    // timeout.
    clock.advance(attemptAt + AUTO_CONNECT_TIMEOUT_MS - clock.nowMs() + 500);
    EXPECT_FALSE(bridge.isScanning()) << "still in the retry pause";
    EXPECT_EQ(transport.connectStarts, QList<qint64>{attemptAt});
    clock.advance(600);
    EXPECT_TRUE(bridge.isScanning());
    EXPECT_FALSE(state().connected);
}

// With scanning failing, the loop tries the saved id directly. The shown starts are at 6000 ms and
// then every 12000 ms. The rig returns at 40000 ms and answers the 42000 ms attempt.
TEST_F(RigOnSim, WithoutScanningDirectAttemptsUntilTheRigAnswers) {
    transport.scanFailure = QStringLiteral("Bluetooth is powered off");
    store.set(DEVICE_ID_KEY, SWITCH2_ID);
    rigRadio().setInRange(false);
    rig.connection().setAutoConnectEnabled(true);
    clock.advance(40000);
    EXPECT_EQ(transport.connectStarts, (QList<qint64>{6000, 18000, 30000}));
    rigRadio().setInRange(true);
    clock.advance(7000);
    EXPECT_EQ(transport.connectStarts.last(), 42000);
    EXPECT_TRUE(state().connected);
    EXPECT_TRUE(state().postConnectSyncing);
}

// After a user disconnect, toggling the setting, a background scan and a direct automatic attempt
// all stay idle for 120 s. Only a new manual connect makes reconnect-after-drop work again.
TEST_F(RigOnSim, UserDisconnectBlocksEveryAutomaticPathEvenAfterTogglingTheSetting) {
    ASSERT_TRUE(connectByHand());
    rig.connection().setAutoConnectEnabled(true);
    TaskProbe<void> bye(rig.connection().disconnect());
    clock.advance(200);
    ASSERT_TRUE(bye.done());
    EXPECT_FALSE(rigRadio().isConnected());
    EXPECT_FALSE(state().connected);
    rig.connection().setAutoConnectEnabled(false);
    rig.connection().setAutoConnectEnabled(true);
    rig.connection().startBackgroundScan();
    TaskProbe<bool> attempt(rig.connection().tryAutoConnect());
    clock.advance(120000);
    EXPECT_FALSE(attempt.value());
    EXPECT_FALSE(rigRadio().isConnected());
    EXPECT_FALSE(bridge.isScanning());
    EXPECT_EQ(transport.connectStarts.size(), 1) << "only the manual connect";

    ASSERT_TRUE(connectByHand());
    rigRadio().dropLink();
    clock.advance(RECONNECT_AFTER_DROP_MS + AUTO_CONNECT_SETTLE_MS + 2000);
    EXPECT_TRUE(state().connected) << "a manual connect lifts the block";
}

// The one queued delay applies to the first link's firmware read. That read captures the old
// firmware text and delivers it 3000 ms later, after the second link has read the new text with no
// delay. The record must keep the newer value.
TEST_F(RigOnSim, ALateFirmwareResultIsDroppedAfterAReconnect) {
    transport.readDelays = {3000};
    ASSERT_TRUE(connectByHand()); // its firmware read answers 3000 ms late
    radio.switch2().rig().setFirmware(QStringLiteral("SW2-250101-A"));
    rigRadio().dropLink();
    ASSERT_TRUE(connectByHand());
    EXPECT_EQ(state().linkFirmware, QStringLiteral("SW2-250101-A"));
    clock.advance(3000);
    EXPECT_EQ(state().linkFirmware, QStringLiteral("SW2-250101-A")) << "the first link's answer came too late";
}

// The automatic attempt is 50 ms into connecting when the manual connect begins. The attempt must
// disconnect before the manual connect's own start.
TEST_F(RigOnSim, AnAutomaticAttemptThatFindsAManualConnectStartedMeanwhileLetsGo) {
    store.set(DEVICE_ID_KEY, SWITCH2_ID);
    rig.connection().setAutoConnectEnabled(true);
    clock.advance(100);
    ASSERT_TRUE(seenAt);
    clock.advance(*seenAt + AUTO_CONNECT_SETTLE_MS + 50 - clock.nowMs()); // the attempt is connecting
    ASSERT_EQ(transport.connectStarts.size(), 1);
    pick = SWITCH2_ID;
    TaskProbe<bool> manual(rig.connection().connect(SWITCH2));
    clock.advance(1000);
    ASSERT_TRUE(manual.done());
    EXPECT_TRUE(manual.value());
    ASSERT_EQ(transport.disconnects.size(), 1) << "the attempt let its link go";
    ASSERT_EQ(transport.connectStarts.size(), 2);
    EXPECT_LT(transport.disconnects[0], transport.connectStarts[1]);
    EXPECT_TRUE(hasFields(
        state(), R"json({"connected":true,"linkName":"Switch 2 (simulated)","postConnectSyncing":false})json"));
    EXPECT_TRUE(rigRadio().isConnected());
    clock.advance(5000);
    EXPECT_TRUE(state().connected);
}

// ---- Whole profiles and hold durations

class ProfilesOnSim : public RigOnSim {
protected:
    // Hold durations use the same store and clock as the controller. The writer writes through the
    // ops and records durations in them.
    profiles::HoldDurations holdDurations{store, clock};
    RigProfileOps ops{rig};
    profiles::ProfileWriter writer{ops, holdDurations, clock};
    // Every progress line the writer reports, in order.
    QStringList progress;

    TaskProbe<bool> importProfile(profiles::ProfileImport profile) {
        return TaskProbe<bool>(
            writer.importProfile(std::move(profile), [this](const QString& line) { progress << line; }));
    }
    // Slot 2 at 505 °F, mode 241, 50 s hold, and a three-point curve. The tests below look for
    // each of these values on the simulated rig.
    static profiles::ProfileImport customProfile() {
        return {.slot = 2,
                .temperature = 505,
                .modeCode = 241,
                .holdTime = 50,
                .curve = profiles::Curve{{400, 0}, {450, 20}, {500, 40}}};
    }
};

TEST_F(ProfilesOnSim, ImportWritesTheWholeProfileAndTheRigConfirmsIt) {
    ASSERT_TRUE(connectByHand());
    TaskProbe<bool> imported = importProfile(customProfile());
    clock.advance(5000);
    ASSERT_TRUE(imported.done());
    EXPECT_TRUE(imported.value());
    EXPECT_EQ(progress,
              (QStringList{"Writing profile 2 temp...", "Writing profile 2 mode...", "Writing profile 2 hold time...",
                           "Writing profile 2 curve...", "Verifying profile 2..."}));
    // The simulated profiles are zero-based, so index 1 is slot 2.
    const sim::SimProfile& p = simRig().state().profiles[1];
    EXPECT_EQ(p.tempF, 505);
    EXPECT_EQ(p.mode, 241);
    EXPECT_EQ(p.holdSecs, 50);
    EXPECT_EQ(p.curve[2], (sim::SimCurvePoint{500, 40}));
    EXPECT_EQ(holdDurations.holdDuration(2), 50);
}

// Hold time 0 is in the range a whole profile may carry; the rig's report of 0 confirms it.
TEST_F(ProfilesOnSim, ImportOfAProfileWithHoldTimeZeroIsConfirmed) {
    ASSERT_TRUE(connectByHand());
    // −5 is expected to end up as 0 on both the rig and the local record, while 0 and 45 go
    // through as they are.
    const struct { int slot, holdTime; } cases[] = {{4, 0}, {4, 45}, {1, -5}};
    for (const auto& c : cases) {
        progress.clear();
        TaskProbe<bool> imported = importProfile(
            {.slot = c.slot, .temperature = 420, .modeCode = 161, .holdTime = c.holdTime, .curve = std::nullopt});
        qint64 started = clock.nowMs();
        // Runs one scheduled task at a time until the import ends or nothing is left to run. This
        // makes the elapsed time the real confirmation time, not a fixed advance.
        while (!imported.done() && clock.runNext()) {
        }
        ASSERT_TRUE(imported.done()) << c.holdTime;
        EXPECT_TRUE(imported.value()) << c.holdTime;
        EXPECT_LT(clock.nowMs() - started, 1500) << "confirmed at the first check, not after ten";
        EXPECT_EQ(simRig().state().profiles[c.slot - 1].holdSecs, std::max(0, c.holdTime));
        EXPECT_EQ(holdDurations.holdDuration(c.slot), std::max(0, c.holdTime));
    }
}

TEST_F(ProfilesOnSim, ImportStopsAtTheFirstWriteTheRigRefuses) {
    ASSERT_TRUE(connectByHand());
    rigRadio().setRefuseWrites(true);
    // The frame count before the import, used to check that a refused write logs no frame.
    const qsizetype logged = simRig().frames().size();
    TaskProbe<bool> imported = importProfile(customProfile());
    clock.advance(5000);
    ASSERT_TRUE(imported.done());
    EXPECT_FALSE(imported.value());
    EXPECT_EQ(progress, QStringList{"Writing profile 2 temp..."});
    EXPECT_EQ(simRig().frames().size(), logged);
    // 500 is the rig's value for slot 2 before the import, so the refused temperature write left
    // it unchanged.
    EXPECT_EQ(simRig().state().profiles[1].tempF, 500) << "unchanged";
}

TEST_F(ProfilesOnSim, ImportFailsAfterTenChecksWhenTheRigDoesNotConfirm) {
    ASSERT_TRUE(connectByHand());
    radio.switch2().rig().setSilent(true);
    TaskProbe<bool> imported = importProfile(customProfile());
    qint64 verifyingAt = 0;
    // Records the virtual time at which the verify step began. The check below needs the verify
    // phase to last exactly VERIFY_ATTEMPTS × VERIFY_INTERVAL_MS.
    while (!imported.done() && clock.runNext())
        if (!verifyingAt && progress.contains(QStringLiteral("Verifying profile 2...")))
            verifyingAt = clock.nowMs();
    ASSERT_TRUE(imported.done());
    EXPECT_FALSE(imported.value());
    EXPECT_EQ(clock.nowMs() - verifyingAt, profiles::VERIFY_ATTEMPTS * profiles::VERIFY_INTERVAL_MS);
    EXPECT_EQ(state().profileTemps.value(2), 505) << "the record holds the optimistic value all along";
}

TEST_F(ProfilesOnSim, HoldDurationsFollowTheRigAndGoToItOnConnectAndProfileChange) {
    // The sync object must exist for the whole test so that it reacts to connect and profile
    // changes.
    const HoldDurationSync sync{facade, holdDurations, ops};
    holdDurations.updateHoldDuration(3, 60);
    // Ageing the local edit by LOCAL_EDIT_WINS_MS makes the rig's report on connect take
    // precedence over it.
    clock.advance(profiles::LOCAL_EDIT_WINS_MS);
    ASSERT_TRUE(connectByHand());
    EXPECT_EQ(holdDurations.holdDuration(2), 40) << "reported by the rig";
    EXPECT_EQ(holdDurations.holdDuration(3), 35) << "an older local edit gives way";
    holdDurations.updateHoldDuration(3, 60);
    TaskProbe<bool> switched(rig.setProfile(3));
    clock.advance(1000);
    // b7 06 03 00 3c b7 is a hold time frame for slot 3 with 0·256+60 = 60 s, the same layout
    // holdTimeFrame produces.
    EXPECT_TRUE(simRig().frames().contains(QByteArray::fromHex("b70603003cb7")))
        << "the interface's 60 s for profile 3";
    EXPECT_EQ(simRig().state().profiles[2].holdSecs, 60);
}
