/*
 * Drives BleBridge against SimulatedBluetooth on a VirtualScheduler, so every delay and timeout is
 * stepped by hand with clock.advance. The fixture records each scanResult, disconnected and
 * notification signal into lists for the tests to compare. It wraps the bridge's asynchronous
 * calls in TaskProbe to see whether they have finished. Tests cover scan filtering and repetition,
 * one disconnected signal per link, write types, and failed, refused and timed-out writes. They
 * also cover notification order, adapter power loss and refused connects.
 */
#include "SimulatedRigIds.h"
#include "ble/BleBridge.h"
#include "rig/RigGatt.h"
#include "runtime/VirtualScheduler.h"
#include "sim/SimulatedBluetooth.h"
#include "support/TaskProbe.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::test;
using sim::SimulatedBluetooth;

namespace {

struct Notified {
    QString deviceId, service, characteristic;
    QByteArray value;
};

class BridgeWithSims : public ::testing::Test {
protected:
    void SetUp() override {
        // QObject:: is spelled out because the fixture's own connect() member hides the
        // unqualified name inside the class.
        QObject::connect(&bridge, &BleBridge::scanResult, [this](const BleScanEvent& e) { scans << e; });
        QObject::connect(&bridge, &BleBridge::disconnected, [this](const QString& id) { drops << id; });
        QObject::connect(&bridge, &BleBridge::notification,
                         [this](const QString& d, const QString& s, const QString& c, const QByteArray& v) {
                             notified << Notified{d, s, c, v};
                         });
    }
    // Gives the link 1000 ms of virtual time. A failing ASSERT here returns from this helper only,
    // though gtest still marks the test as failed.
    void connect(const QString& id) {
        TaskProbe<Status> connecting(bridge.connect(id, 5000));
        clock.advance(1000);
        ASSERT_TRUE(connecting.done());
        ASSERT_TRUE(connecting.value().isOk()) << connecting.value().error().toStdString();
    }
    QCoro::Task<Status> writeFrame(const QString& id, QByteArray frame) {
        // Only an id equal to GO (compared with case) takes the Switch Go layout; every other id
        // gets the Switch 2 layout.
        const rig::GattLayout& gatt = id == GO ? rig::SWITCH_GO_LAYOUT : rig::SWITCH2_LAYOUT;
        return bridge.write(id, gatt.rigService, gatt.writeChar, std::move(frame));
    }
    QStringList scannedIds() const {
        QStringList ids;
        for (const BleScanEvent& e : scans)
            ids << e.deviceId;
        return ids;
    }

    // Declared before radio and bridge, which take it by reference, so it is built first and
    // destroyed last.
    VirtualScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    QList<BleScanEvent> scans;
    QStringList drops;
    QList<Notified> notified;
};

const QByteArray TIME_FRAME = QByteArray::fromHex("b10907e9060f0c00b1");

} // namespace

TEST_F(BridgeWithSims, ScanReportsOnlyDevicesAdvertisingAFilteredService) {
    struct Case {
        QStringList filter;
        QStringList expected;
    };
    // An empty filter lets both rigs through, and an upper-case service text still finds the Go
    // rig. A service the simulation gives to neither rig yields nothing.
    const Case cases[] = {
        {{}, {SWITCH2, GO}},
        {{rig::SWITCH2_LAYOUT.scanService}, {SWITCH2}},
        {{QStringLiteral("000055E4-0000-1000-8000-00805F9B34FB")}, {GO}},
        {{QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb")}, {}},
    };
    for (const Case& c : cases) {
        scans.clear();
        ASSERT_TRUE(bridge.scanStart(c.filter).isOk());
        clock.advance(500);
        QStringList ids = scannedIds();
        // The rigs are reported again and again during the 500 ms, so repeats are removed before
        // comparing ids in first-seen order.
        ids.removeDuplicates();
        EXPECT_EQ(ids, c.expected) << c.filter.join(u',').toStdString();
        bridge.scanStop();
    }
}

TEST_F(BridgeWithSims, ScanResultsRepeatWithMovingSignalOnlyWhileScanning) {
    clock.advance(3000);
    EXPECT_TRUE(scans.isEmpty());
    ASSERT_TRUE(bridge.scanStart({rig::SWITCH2_LAYOUT.scanService}).isOk());
    clock.advance(3500);
    // 3500 ms of scanning must yield at least three reports of the filtered rig, each with a
    // signal strength from -60 to -44.
    ASSERT_GE(scans.size(), 3);
    const BleScanEvent& first = scans.first();
    EXPECT_EQ(first.name, QStringLiteral("Switch 2 (simulated)"));
    EXPECT_EQ(first.uuids, QStringList{rig::SWITCH2_LAYOUT.scanService});
    for (const BleScanEvent& e : scans) {
        ASSERT_TRUE(e.rssi.has_value());
        EXPECT_GE(*e.rssi, -60);
        EXPECT_LE(*e.rssi, -44);
    }
    bridge.scanStop();
    const auto seen = scans.size();
    clock.advance(5000);
    EXPECT_EQ(scans.size(), seen);
    EXPECT_FALSE(radio.adapter().isScanning());
}

TEST_F(BridgeWithSims, EachLinkEndsWithExactlyOneDisconnectedEvent) {
    connect(SWITCH2);
    // A requested disconnect emits disconnected once and closes the simulated link.
    TaskProbe<void> bye(bridge.disconnect(SWITCH2));
    clock.advance(100);
    ASSERT_TRUE(bye.done());
    EXPECT_EQ(drops, QStringList{SWITCH2});
    EXPECT_FALSE(radio.switch2().isConnected());

    connect(SWITCH2);
    radio.switch2().dropLink(); // switched off while connected
    clock.advance(100);
    EXPECT_EQ(drops, (QStringList{SWITCH2, SWITCH2}));
    EXPECT_TRUE(bridge.connectedIds().isEmpty());
    // After a dropped link, the bridge keeps no id and no listener on the rig's notification
    // stream.
    EXPECT_EQ(radio.switch2().notifications().listenerCount(), 0u);

    TaskProbe<void> never(bridge.disconnect(GO)); // never connected through the bridge
    clock.advance(100);
    EXPECT_TRUE(never.done());
    EXPECT_EQ(drops.size(), 2);
}

TEST_F(BridgeWithSims, WriteTypeFollowsTheRigsCharacteristic) {
    connect(SWITCH2);
    connect(GO);
    TaskProbe<Status> toSwitch2(writeFrame(SWITCH2, TIME_FRAME));
    TaskProbe<Status> toGo(writeFrame(GO, TIME_FRAME));
    ASSERT_TRUE(toSwitch2.value().isOk() && toGo.value().isOk());
    // Each write type is read back from the simulated rig that received the frame; only the Switch
    // 2 rig's frames are compared.
    EXPECT_EQ(radio.switch2().lastWriteType(), BleWriteType::WithResponse);
    EXPECT_EQ(radio.switchGo().lastWriteType(), BleWriteType::WithoutResponse);
    EXPECT_EQ(radio.switch2().rig().frames(), QList<QByteArray>{TIME_FRAME});
}

TEST_F(BridgeWithSims, ARigThatDropsMidWriteFailsTheWriteAtOnce) {
    connect(SWITCH2);
    // With a 500 ms write delay, the frame is still in flight when the link drops at 100 ms.
    radio.switch2().setWriteDelayMs(500);
    TaskProbe<Status> write(writeFrame(SWITCH2, TIME_FRAME));
    clock.advance(100);
    radio.switch2().dropLink();
    // There is no clock advance between dropLink and this check: the pending write must fail in
    // the same turn as the drop.
    ASSERT_TRUE(write.done());
    EXPECT_EQ(write.value().error(), QStringLiteral("Device disconnected"));
    clock.advance(1000);
    // The frame that was in flight is never delivered, even 1000 ms after its delay has passed.
    EXPECT_TRUE(radio.switch2().rig().frames().isEmpty());
    EXPECT_EQ(drops, QStringList{SWITCH2});

    TaskProbe<Result<QByteArray>> read(bridge.read(SWITCH2, rig::DEVICE_INFO_SERVICE, rig::FIRMWARE_CHAR));
    EXPECT_EQ(read.value().error(), QStringLiteral("Not connected"));
}

TEST_F(BridgeWithSims, RefusedAndSlowWritesReachTheCaller) {
    connect(SWITCH2);
    radio.switch2().setRefuseWrites(true);
    TaskProbe<Status> refused(writeFrame(SWITCH2, TIME_FRAME));
    EXPECT_EQ(refused.value().error(), QStringLiteral("Write not permitted"));

    radio.switch2().setRefuseWrites(false);
    radio.switch2().setWriteDelayMs(15000);
    TaskProbe<Status> slow(writeFrame(SWITCH2, TIME_FRAME));
    // The bridge gives up at 10000 ms: done is false at 9999 ms and true one millisecond later,
    // well before the rig's 15000 ms delay ends.
    clock.advance(9999);
    EXPECT_FALSE(slow.done());
    clock.advance(1);
    ASSERT_TRUE(slow.done());
    EXPECT_EQ(slow.value().error(), QStringLiteral("Write timed out"));
    // At the timeout nothing has reached the rig yet; 10000 plus 5000 ms then reaches the
    // simulated 15000 ms delay.
    EXPECT_TRUE(radio.switch2().rig().frames().isEmpty());
    clock.advance(5000); // a slow link delivers late anyway
    EXPECT_EQ(radio.switch2().rig().frames().size(), 1);
}

TEST_F(BridgeWithSims, NotificationsArriveInOrderUnderTheStoredId) {
    // Connecting with a lower-cased id and subscribing with an upper-cased service shows that the
    // bridge matches both regardless of case. It still reports the id as the caller gave it and
    // the service in the layout's spelling.
    const QString lower = SWITCH2.toLower();
    connect(lower);
    TaskProbe<Status> subscribe(
        bridge.startNotifications(lower, rig::SWITCH2_LAYOUT.rigService.toUpper(), rig::SWITCH2_LAYOUT.notifyChar));
    ASSERT_TRUE(subscribe.value().isOk());
    clock.advance(100);
    ASSERT_FALSE(notified.isEmpty());
    QByteArray opcodes;
    for (const Notified& n : notified) {
        EXPECT_EQ(n.deviceId, lower);
        EXPECT_EQ(n.service, rig::SWITCH2_LAYOUT.rigService);
        EXPECT_EQ(n.characteristic, rig::SWITCH2_LAYOUT.notifyChar);
        // Only the first byte of each notification is kept; the whole byte sequence must match
        // exactly, which fixes the order of arrival.
        opcodes.append(n.value[0]);
    }
    EXPECT_EQ(opcodes.toHex(), QByteArray("a3a3a3a3a3a5a7a5a7a5a7a5a7a5a7aaabc3a9"));

    TaskProbe<Result<QByteArray>> firmware(bridge.read(lower, rig::DEVICE_INFO_SERVICE, rig::FIRMWARE_CHAR));
    EXPECT_EQ(firmware.value().value(), SimulatedBluetooth::NEW_FIRMWARE.toUtf8());

    radio.switch2().dropLink();
    // The disconnected signal fires during dropLink itself, under the lower-case id.
    EXPECT_EQ(drops, QStringList{lower});
}

TEST_F(BridgeWithSims, PoweringTheAdapterOffEndsLinksAndScansUntilItIsBack) {
    connect(SWITCH2);
    ASSERT_TRUE(bridge.scanStart({}).isOk());
    // Powering off ends the link and the adapter scan at once, with no clock advance.
    radio.adapter().setPowered(false);
    EXPECT_EQ(drops, QStringList{SWITCH2});
    EXPECT_FALSE(radio.adapter().isScanning());
    TaskProbe<Status> refused(bridge.connect(SWITCH2, 5000));
    clock.advance(1000);
    ASSERT_TRUE(refused.done());
    EXPECT_EQ(refused.value().error(), QStringLiteral("Device is powered off"));

    // The scan that was running goes on once the adapter is back.
    radio.adapter().setPowered(true);
    scans.clear();
    clock.advance(1000);
    EXPECT_TRUE(radio.adapter().isScanning());
    EXPECT_TRUE(scannedIds().contains(SWITCH2));
    connect(SWITCH2);

    // A scan that could not start while it was off is not started behind the caller's back.
    bridge.scanStop();
    radio.adapter().setPowered(false);
    EXPECT_EQ(bridge.scanStart({}).error(), QStringLiteral("Device is powered off"));
    radio.adapter().setPowered(true);
    EXPECT_FALSE(radio.adapter().isScanning());
}

TEST_F(BridgeWithSims, ARefusedConnectFailsAfterTheConnectTimeAndLeavesNoLink) {
    // With connects refused, the attempt fails within 1000 ms of virtual time and neither the
    // bridge nor the rig keeps a link.
    radio.switch2().setRefuseConnects(true);
    TaskProbe<Status> refused(bridge.connect(SWITCH2, 5000));
    clock.advance(1000);
    ASSERT_TRUE(refused.done());
    EXPECT_EQ(refused.value().error(), QStringLiteral("Connection refused"));
    EXPECT_TRUE(bridge.connectedIds().isEmpty());
    EXPECT_FALSE(radio.switch2().isConnected());

    radio.switch2().setRefuseConnects(false);
    connect(SWITCH2);
}
