/*
 * Runs HostTransport on a BleBridge and a DialogDeviceChooser over SimulatedBluetooth, with
 * virtual time stepped by hand. The fixture logs every chooser request the transport raises. Its
 * connect helper turns a connect still unfinished after 1000 ms into a failure. Tests follow a
 * full connect, notify, write and read cycle, and check that drop callbacks and notification
 * handlers are removed per device on drops, disconnects and failures. They also drive scans and
 * the device chooser through its pick and cancel paths.
 */
#include "ble/HostTransport.h"
#include "SimulatedRigIds.h"
#include "rig/RigGatt.h"
#include "runtime/VirtualScheduler.h"
#include "sim/SimulatedBluetooth.h"
#include "support/TaskProbe.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::test;
using sim::SimulatedBluetooth;

namespace {

const rig::GattLayout& S2 = rig::SWITCH2_LAYOUT;
const rig::GattLayout& S_GO = rig::SWITCH_GO_LAYOUT;

class TransportOnSims : public ::testing::Test {
protected:
    TransportOnSims() {
        chooser.addRequestObserver([this](const ChooserRequest& request) { requests << request; });
    }

    Status connect(const QString& id, BleTransport::DropCallback onDrop = {}) {
        TaskProbe<Status> connecting(transport.connect(id, std::move(onDrop), std::nullopt));
        clock.advance(1000);
        // An unfinished connect is reported as a failure instead of reading the probe's value.
        return connecting.done() ? connecting.value() : Status::fail(QStringLiteral("still connecting"));
    }

    VirtualScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    QList<ChooserRequest> requests;
    // transport comes last because it takes bridge and chooser by reference.
    DialogDeviceChooser chooser;
    HostTransport transport{bridge, chooser};
};

} // namespace

TEST_F(TransportOnSims, RoundTripWithARig) {
    ASSERT_TRUE(TaskProbe<Status>(transport.initialize()).value().isOk());
    ASSERT_TRUE(connect(SWITCH2).isOk());
    QList<QByteArray> reports;
    // The service is passed upper-cased; the subscription must still succeed.
    TaskProbe<Status> subscribed(transport.startNotifications(SWITCH2, S2.rigService.toUpper(), S2.notifyChar,
                                                              [&](const QByteArray& value) { reports << value; }));
    ASSERT_TRUE(subscribed.value().isOk());
    clock.advance(100);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(static_cast<quint8>(reports.first()[0]), 0xA3);

    reports.clear();
    const QByteArray setTemp = QByteArray::fromHex("b308010208010ab3"); // profile 1 to 520 °F
    TaskProbe<Status> written(transport.write(SWITCH2, S2.rigService, S2.writeChar, setTemp));
    ASSERT_TRUE(written.value().isOk());
    EXPECT_EQ(radio.switch2().rig().frames().last(), setTemp);
    clock.advance(100);
    // The write triggers at least two reports within 100 ms. The first must equal the given bytes
    // exactly; the second is matched on its first byte only.
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports[0].toHex(), QByteArray("a306010208a3"));
    EXPECT_EQ(static_cast<quint8>(reports[1][0]), 0xA9);

    TaskProbe<Result<QByteArray>> firmware(transport.read(SWITCH2, rig::DEVICE_INFO_SERVICE, rig::FIRMWARE_CHAR));
    EXPECT_EQ(firmware.value().value(), SimulatedBluetooth::NEW_FIRMWARE.toUtf8());
    // getDevices must return an empty list for this id even though the rig is connected.
    EXPECT_TRUE(TaskProbe<QList<BleDevice>>(transport.getDevices({SWITCH2})).value().isEmpty());
}

TEST_F(TransportOnSims, ADropCallsTheDropCallbackOnceAndForgetsOnlyThatDevicesHandlers) {
    QStringList dropped;
    ASSERT_TRUE(connect(SWITCH2, [&](const QString& id) { dropped << id; }).isOk());
    ASSERT_TRUE(connect(GO, [&](const QString& id) { dropped << id; }).isOk());
    int switch2Reports = 0, goReports = 0;
    TaskProbe<Status> a(transport.startNotifications(SWITCH2, S2.rigService, S2.notifyChar,
                                                     [&](const QByteArray&) { ++switch2Reports; }));
    TaskProbe<Status> b(
        transport.startNotifications(GO, S_GO.rigService, S_GO.notifyChar, [&](const QByteArray&) { ++goReports; }));
    ASSERT_TRUE(a.value().isOk() && b.value().isOk());
    EXPECT_EQ(transport.notifyHandlerCount(), 2);

    radio.switch2().dropLink();
    // The drop is reported during dropLink itself, and only the dropped rig's callback and
    // notification handler are removed.
    EXPECT_EQ(dropped, QStringList{SWITCH2});
    EXPECT_EQ(transport.dropCallbackCount(), 1);
    EXPECT_EQ(transport.notifyHandlerCount(), 1);
    const int before = goReports;
    clock.advance(2500);
    EXPECT_GT(goReports, before) << "the other rig's handler stays";

    TaskProbe<void> bye(transport.disconnect(GO));
    clock.advance(100);
    // A requested disconnect also calls the drop callback and removes the Go rig's callback and
    // handler, leaving both counts at zero.
    EXPECT_EQ(dropped, (QStringList{SWITCH2, GO}));
    EXPECT_EQ(transport.dropCallbackCount(), 0);
    EXPECT_EQ(transport.notifyHandlerCount(), 0);
}

TEST_F(TransportOnSims, FailuresLeaveNoCallbackBehind) {
    // An out-of-range rig makes the connect run its full 1500 ms before failing with the not-found
    // text.
    radio.switch2().setInRange(false);
    TaskProbe<Status> connecting(transport.connect(
        SWITCH2, [](const QString&) {}, 1500));
    clock.advance(1500);
    ASSERT_TRUE(connecting.done());
    EXPECT_EQ(connecting.value().error(), QStringLiteral("Device %1 not found").arg(SWITCH2));
    EXPECT_EQ(transport.dropCallbackCount(), 0);

    TaskProbe<Status> subscribe(
        transport.startNotifications(SWITCH2, S2.rigService, S2.notifyChar, [](const QByteArray&) {}));
    EXPECT_EQ(subscribe.value().error(), QStringLiteral("Not connected"));
    // Subscribing on an id that never connected fails and registers no handler.
    EXPECT_EQ(transport.notifyHandlerCount(), 0);

    // A filter that is not a UUID makes the scan request fail, and its callback is not kept.
    TaskProbe<Status> scan(transport.requestLEScan({QStringLiteral("nope")}, [](const BleScanResult&) {}));
    EXPECT_FALSE(scan.value().isOk());
    EXPECT_FALSE(transport.hasScanCallback());
}

TEST_F(TransportOnSims, ScanResultsReachTheCallbackUntilStopped) {
    QList<BleScanResult> results;
    // An upper-case filter selects only the Go rig; 200 ms is enough for its first result.
    TaskProbe<Status> scan(transport.requestLEScan({QStringLiteral("000055E4-0000-1000-8000-00805F9B34FB")},
                                                   [&](const BleScanResult& r) { results << r; }));
    ASSERT_TRUE(scan.value().isOk());
    clock.advance(200);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].device.deviceId, GO);
    EXPECT_EQ(results[0].device.name, QStringLiteral("Switch Go (simulated)"));
    EXPECT_EQ(results[0].localName, QStringLiteral("Switch Go (simulated)"));
    EXPECT_TRUE(results[0].rssi.has_value());

    // Once the rig has no name, the next result carries an empty device name and no local name at
    // all, rather than an empty one.
    radio.switchGo().rig().setName({}); // a rig without a name: no name, no local name
    clock.advance(1000);
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[1].device.name.isEmpty());
    EXPECT_FALSE(results[1].localName.has_value());

    TaskProbe<void> stop(transport.stopLEScan());
    clock.advance(5000);
    // After stopLEScan no further results arrive, and the bridge scan is off.
    EXPECT_EQ(results.size(), 2);
    EXPECT_FALSE(bridge.isScanning());
}

TEST_F(TransportOnSims, TheChooserAsksItsDialogAndTakesItsAnswer) {
    TaskProbe<Result<BleDevice>> first(transport.requestDevice({S2.scanService.toUpper()}, {}));
    ASSERT_EQ(requests.size(), 1);
    // The chooser request lists the filter in the layout's spelling, not the upper-cased text that
    // was passed.
    EXPECT_EQ(requests[0].services, QStringList{S2.scanService});
    const qint64 firstId = requests[0].requestId;

    EXPECT_FALSE(chooser.pick(firstId + 1, {SWITCH2, {}}).isOk()) << "an answer to no open chooser";
    ASSERT_TRUE(chooser.pick(firstId, {SWITCH2, QStringLiteral("Switch 2 (simulated)")}).isOk());
    ASSERT_TRUE(first.done());
    EXPECT_EQ(first.value().value().deviceId, SWITCH2);
    EXPECT_EQ(first.value().value().name, QStringLiteral("Switch 2 (simulated)"));

    TaskProbe<Result<BleDevice>> cancelled(transport.requestDevice({S2.scanService}, {}));
    // Opening a second chooser ends the first as cancelled before anyone answers.
    TaskProbe<Result<BleDevice>> replacing(transport.requestDevice({S2.scanService}, {}));
    EXPECT_EQ(cancelled.value().error(), QStringLiteral("User cancelled device chooser"));
    ASSERT_TRUE(chooser.cancel(chooser.openRequest()).isOk());
    EXPECT_EQ(replacing.value().error(), QStringLiteral("User cancelled device chooser"));

    TaskProbe<Result<BleDevice>> scanFailed(transport.requestDevice({S2.scanService}, {}));
    // A cancel with a reason passes that reason through as the error; afterwards openRequest
    // returns 0 because no chooser is open.
    ASSERT_TRUE(chooser.cancel(chooser.openRequest(), QStringLiteral("No Bluetooth adapter found")).isOk());
    EXPECT_EQ(scanFailed.value().error(), QStringLiteral("No Bluetooth adapter found"));
    EXPECT_EQ(chooser.openRequest(), 0);

    chooser.cancelOpen(); // none open: nothing happens
    // The request stays pending until cancelOpen ends it with the usual cancellation text.
    TaskProbe<Result<BleDevice>> pageGone(transport.requestDevice({S2.scanService}, {}));
    EXPECT_FALSE(pageGone.done());
    chooser.cancelOpen();
    ASSERT_TRUE(pageGone.done());
    EXPECT_EQ(pageGone.value().error(), QStringLiteral("User cancelled device chooser"));
    EXPECT_EQ(chooser.openRequest(), 0);
}
