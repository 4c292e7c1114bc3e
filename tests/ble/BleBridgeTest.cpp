/*
 * Tests BleBridge against a fake Bluetooth backend and a virtual scheduler, so each timeout can be
 * checked to the millisecond by advancing the clock. The fixture records the bridge's scanResult
 * and disconnected signals, and connected() makes a device appear on the fake adapter and links it
 * through the bridge. The cases cover a missing adapter, searching for unknown devices within a
 * time budget, late discovery, cleanup after link failures, case-insensitive id matching,
 * concurrent connects, write types, argument checking order and GATT timeouts. One test uses the
 * real Qt backend and skips itself on machines that have an adapter.
 */
#include "ble/BleBridge.h"
#include "FakeBluetooth.h"
#include "ble/BleUuid.h"
#include "ble/QtBleBackend.h"
#include "runtime/VirtualScheduler.h"
#include "support/TaskProbe.h"

#include <QBluetoothLocalDevice>

#include <gtest/gtest.h>

using namespace vorpin;

namespace {

// The error text every command returns when no adapter is present.
const QString NO_ADAPTER = QStringLiteral("No Bluetooth adapter found");
// The fake service UUID in the text form the bridge's GATT calls take.
const QString SERVICE = bleUuidText(fake::SERVICE);

class BridgeOnFake : public ::testing::Test {
protected:
    // Collects the device ids from scan results and disconnect signals so tests can check what
    // reached listeners.
    void SetUp() override {
        QObject::connect(&bridge, &BleBridge::scanResult, [this](const BleScanEvent& e) { scans << e.deviceId; });
        QObject::connect(&bridge, &BleBridge::disconnected, [this](const QString& id) { drops << id; });
    }
    // The adapter belongs to the backend; tests drive its events through this reference.
    fake::Adapter& adapter() { return *backend.adapter; }
    // A device the adapter already knows, connected through the bridge.
    std::shared_ptr<fake::Peripheral> connected(const QString& id) {
        auto peripheral = adapter().appear(id);
        TaskProbe<Status> connect(bridge.connect(id, 5000));
        // runDue runs only the tasks already due, so with the fake's default answers the connect
        // completes without any virtual time passing.
        clock.runDue();
        EXPECT_TRUE(connect.done() && connect.value().isOk());
        return peripheral;
    }

    // clock and backend are declared before bridge, so they are built first and destroyed last,
    // outliving the bridge that refers to them.
    VirtualScheduler clock;
    fake::Backend backend;
    BleBridge bridge{backend, clock};
    QStringList scans;
    QStringList drops;
};

} // namespace

// Without an adapter, init, scanStart and connect fail with NO_ADAPTER. connect finishes without
// any clock advance. scanStop and disconnect succeed quietly and emit no disconnected signal.
TEST_F(BridgeOnFake, WithoutAnAdapterOnlyStopAndDisconnectSucceed) {
    backend.present = false;
    EXPECT_EQ(bridge.init().error(), NO_ADAPTER);
    EXPECT_EQ(bridge.scanStart({}).error(), NO_ADAPTER);
    TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA"), 0));
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(connect.value().error(), NO_ADAPTER);
    bridge.scanStop();
    TaskProbe<void> disconnect(bridge.disconnect(QStringLiteral("AA")));
    EXPECT_TRUE(disconnect.done());
    EXPECT_TRUE(drops.isEmpty());

    // A later init finds the adapter, and calling init again is still fine.
    backend.present = true; // an adapter that turns up later is taken then, once
    EXPECT_TRUE(bridge.init().isOk());
    EXPECT_TRUE(bridge.init().isOk());
}

// This machine runs without a Bluetooth daemon: the real backend must answer at once.
TEST(QtBleBackend, WithoutAnAdapterCommandsSaySoAndDoNotHang) {
    // The real backend can only be checked for the no-adapter path here, so a machine with an
    // adapter skips the test.
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "this machine has a Bluetooth adapter";
    VirtualScheduler clock;
    QtBleBackend backend;
    BleBridge bridge(backend, clock);
    EXPECT_EQ(bridge.init().error(), NO_ADAPTER);
    EXPECT_EQ(bridge.scanStart({QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb")}).error(), NO_ADAPTER);
    bridge.scanStop();
    TaskProbe<void> disconnect(bridge.disconnect(QStringLiteral("AA:BB:CC:DD:EE:FF")));
    EXPECT_TRUE(disconnect.done());
    TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA:BB:CC:DD:EE:FF"), 0));
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(connect.value().error(), NO_ADAPTER);
}

// A zero budget is raised to one second. The connect is still pending at 999 ms and fails at
// exactly 1000 ms. The search scan is internal, so device BB produces no scanResult. When the
// search ends, scanning stops and no connection is left.
TEST_F(BridgeOnFake, UnknownDeviceIsSearchedForQuietlyUntilTheBudgetEnds) {
    TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA"), 0)); // 0 still gives one second
    EXPECT_TRUE(adapter().scanning);
    clock.advance(500);
    adapter().appear(QStringLiteral("BB")); // another device: no result without a bridge scan
    clock.advance(499);
    EXPECT_FALSE(connect.done());
    clock.advance(1);
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(connect.value().error(), QStringLiteral("Device AA not found"));
    EXPECT_FALSE(adapter().scanning);
    EXPECT_FALSE(bridge.isScanning());
    EXPECT_TRUE(scans.isEmpty());
    EXPECT_TRUE(bridge.connectedIds().isEmpty());
}

// The search ends at 1000 ms, but the adapter keeps scanning because the scan started through the
// bridge still needs it.
TEST_F(BridgeOnFake, ABridgeScanStartedDuringTheSearchKeepsRunning) {
    TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA"), 1000));
    clock.advance(300);
    ASSERT_TRUE(bridge.scanStart({}).isOk());
    clock.advance(700);
    ASSERT_TRUE(connect.done());
    EXPECT_TRUE(adapter().scanning);
    EXPECT_TRUE(bridge.isScanning());
}

// The device appears at 800 ms, after most of the one-second budget has gone, and still gets a
// full second to link. An answer at 1700 connects at 1700. With no answer, the connect times out
// at 800 + 1000 = 1800. A failed link is disconnected once.
TEST_F(BridgeOnFake, ADeviceFoundLateStillGetsOneSecondToConnect) {
    struct Case {
        qint64 answerAt; // -1: the library never answers
        qint64 doneAt;
        const char* error; // empty: connected
    };
    const Case cases[] = {{1700, 1700, ""}, {-1, 1800, "Connection timed out"}};
    for (const Case& c : cases) {
        // Each case builds its own clock, backend and bridge, hiding the fixture members, so no
        // state carries over between cases.
        VirtualScheduler clock;
        fake::Backend backend;
        BleBridge bridge(backend, clock);
        std::shared_ptr<fake::Peripheral> device;
        clock.callAfter(800, [&] {
            device = backend.adapter->appear(QStringLiteral("AA"));
            // Clearing connectAnswer makes the fake wait for an explicit completion instead of
            // answering at once.
            device->connectAnswer.reset();
            if (c.answerAt >= 0)
                clock.callAfter(c.answerAt - 800, [&] { device->connecting.complete(Status::ok()); });
        });
        TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA"), 0));
        clock.advance(c.doneAt - 1);
        EXPECT_FALSE(connect.done()) << c.doneAt;
        clock.advance(1);
        ASSERT_TRUE(connect.done()) << c.doneAt;
        EXPECT_EQ(connect.value().error(), QString::fromLatin1(c.error));
        EXPECT_EQ(bridge.connectedIds().size(), connect.value().isOk() ? 1 : 0);
        EXPECT_EQ(device->disconnects, connect.value().isOk() ? 0 : 1) << "a failed link is cleaned up";
    }
}

// In the first case the link is refused at once. In the second, service discovery never answers
// and times out at 15000 ms. In the third, discovery fails at once. Every case must end with one
// disconnect, no connection and no stream listener left behind.
TEST_F(BridgeOnFake, LinkFailuresAreCleanedUpAndReported) {
    struct Case {
        std::optional<Status> connectAnswer;
        std::optional<Status> discoverAnswer;
        qint64 doneAt;
        const char* error;
    };
    const Case cases[] = {
        {Status::fail(QStringLiteral("Remote device cannot be found")), Status::ok(), 0,
         "Remote device cannot be found"},
        {Status::ok(), std::nullopt, 15000, "Service discovery timed out"},
        {Status::ok(), Status::fail(QStringLiteral("Unknown Error")), 0, "Unknown Error"},
    };
    for (const Case& c : cases) {
        VirtualScheduler clock;
        fake::Backend backend;
        BleBridge bridge(backend, clock);
        auto device = backend.adapter->appear(QStringLiteral("AA"));
        device->connectAnswer = c.connectAnswer;
        device->discoverAnswer = c.discoverAnswer;
        TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA"), 5000));
        clock.advance(c.doneAt);
        ASSERT_TRUE(connect.done()) << c.error;
        EXPECT_EQ(connect.value().error(), QString::fromLatin1(c.error));
        EXPECT_EQ(device->disconnects, 1) << c.error;
        EXPECT_TRUE(bridge.connectedIds().isEmpty());
        EXPECT_EQ(device->stream.listenerCount(), 0u);
    }
}

// The adapter knows the device as "aa:bb", yet connecting with "AA:BB" finds it. The connection is
// then recorded under the text the caller gave.
TEST_F(BridgeOnFake, IdsMatchInAnyCaseForConnectingButConnectionsKeepTheGivenText) {
    auto device = adapter().appear(QStringLiteral("aa:bb"));
    TaskProbe<Status> connect(bridge.connect(QStringLiteral("AA:BB"), 0));
    clock.runDue();
    ASSERT_TRUE(connect.done() && connect.value().isOk());
    EXPECT_EQ(bridge.connectedIds(), QStringList{QStringLiteral("AA:BB")});

    // Connecting to an id that is already connected finishes at once without opening a second
    // link.
    TaskProbe<Status> again(bridge.connect(QStringLiteral("AA:BB"), 0));
    ASSERT_TRUE(again.done() && again.value().isOk());
    EXPECT_EQ(device->connects, 1) << "an existing connection is not made again";

    // GATT commands look up connections by their exact text, so the lower-case spelling is "Not
    // connected".
    TaskProbe<Status> otherCase(bridge.write(QStringLiteral("aa:bb"), SERVICE, bleUuidText(fake::ACKED), "x"));
    EXPECT_EQ(otherCase.value().error(), QStringLiteral("Not connected"));

    // The library reports the drop under its own spelling; the connection still hears of it.
    adapter().handler({BleAdapterEvent::Kind::Disconnected, QStringLiteral("aa:bb")});
    EXPECT_EQ(drops, QStringList{QStringLiteral("AA:BB")});
    EXPECT_TRUE(bridge.connectedIds().isEmpty());
}

// firstLink holds the first attempt's pending completion. The test completes it and
// device->connecting as it stands after the second call. Both connects must finish with one
// connection and a single listener on the device stream.
TEST_F(BridgeOnFake, ConcurrentConnectsOfOneIdLeaveOneConnectionAndOneForwarder) {
    auto device = adapter().appear(QStringLiteral("AA"));
    device->connectAnswer.reset();
    TaskProbe<Status> first(bridge.connect(QStringLiteral("AA"), 5000));
    const Completion<Status> firstLink = device->connecting;
    TaskProbe<Status> second(bridge.connect(QStringLiteral("AA"), 5000));
    device->connecting.complete(Status::ok());
    firstLink.complete(Status::ok());
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_EQ(bridge.connectedIds().size(), 1);
    EXPECT_EQ(device->stream.listenerCount(), 1u);
}

// The write type follows the characteristic's declared properties in the fake: ACKED gets
// WithResponse and UNACKED gets WithoutResponse, in call order.
TEST_F(BridgeOnFake, WritesWithResponseOnlyWhereTheCharacteristicDeclaresIt) {
    auto device = connected(QStringLiteral("AA"));
    TaskProbe<Status> acked(bridge.write(QStringLiteral("AA"), SERVICE, bleUuidText(fake::ACKED), "\x01"));
    TaskProbe<Status> unacked(bridge.write(QStringLiteral("AA"), SERVICE, bleUuidText(fake::UNACKED), "\x02"));
    ASSERT_TRUE(acked.value().isOk() && unacked.value().isOk());
    ASSERT_EQ(device->writes.size(), 2);
    EXPECT_EQ(device->writes[0].second, BleWriteType::WithResponse);
    EXPECT_EQ(device->writes[1].second, BleWriteType::WithoutResponse);
}

// All four GATT commands check in this order: the UUIDs are parsed first, so a bad UUID is
// reported even for an unknown device. Then the connection is checked, and finally the
// characteristic is looked up. Upper-case UUIDs are accepted and reported in lower case.
TEST_F(BridgeOnFake, GattCommandsCheckIdsThenConnectionThenCharacteristic) {
    connected(QStringLiteral("AA"));
    struct Case {
        const char* deviceId;
        const char* service;
        const char* characteristic;
        const char* error;
    };
    const Case cases[] = {
        {"nobody", "oops", "0000aaa1-0000-1000-8000-00805f9b34fb",
         "bad uuid oops: invalid length: expected 36 characters (32 without hyphens), found 4"},
        {"nobody", "0000aaaa-0000-1000-8000-00805f9b34fb", "0000aaa1-0000-1000-8000-00805f9b34fX",
         "bad uuid 0000aaa1-0000-1000-8000-00805f9b34fX: invalid character 'X' at position 36"},
        {"nobody", "0000aaaa-0000-1000-8000-00805f9b34fb", "0000aaa1-0000-1000-8000-00805f9b34fb", "Not connected"},
        {"AA", "0000AAAA-0000-1000-8000-00805F9B34FB", "0000BBB1-0000-1000-8000-00805F9B34FB",
         "Characteristic 0000bbb1-0000-1000-8000-00805f9b34fb not found in service "
         "0000aaaa-0000-1000-8000-00805f9b34fb"},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.deviceId), s = QString::fromLatin1(c.service),
                      ch = QString::fromLatin1(c.characteristic), error = QString::fromLatin1(c.error);
        TaskProbe<Result<QByteArray>> read(bridge.read(id, s, ch));
        TaskProbe<Status> write(bridge.write(id, s, ch, "x"));
        TaskProbe<Status> start(bridge.startNotifications(id, s, ch));
        TaskProbe<Status> stop(bridge.stopNotifications(id, s, ch));
        EXPECT_EQ(read.value().error(), error);
        EXPECT_EQ(write.value().error(), error);
        EXPECT_EQ(start.value().error(), error);
        EXPECT_EQ(stop.value().error(), error);
    }
}

// Each operation has its own ten-second timer. The read and subscribe started at 0 time out at
// 10000 ms, while the unsubscribe started at 5000 lasts until 15000 ms.
TEST_F(BridgeOnFake, GattOperationsGiveUpAfterTenSeconds) {
    connected(QStringLiteral("AA"));
    const QString id = QStringLiteral("AA"), ch = bleUuidText(fake::ACKED);
    TaskProbe<Result<QByteArray>> read(bridge.read(id, SERVICE, ch));
    TaskProbe<Status> subscribe(bridge.startNotifications(id, SERVICE, ch));
    clock.advance(5000);
    TaskProbe<Status> unsubscribe(bridge.stopNotifications(id, SERVICE, ch));
    clock.advance(4999);
    EXPECT_FALSE(read.done() || subscribe.done());
    clock.advance(1);
    EXPECT_EQ(read.value().error(), QStringLiteral("Read timed out"));
    EXPECT_EQ(subscribe.value().error(), QStringLiteral("Subscribe timed out"));
    EXPECT_FALSE(unsubscribe.done());
    clock.advance(5000);
    EXPECT_EQ(unsubscribe.value().error(), QStringLiteral("Unsubscribe timed out"));
}
