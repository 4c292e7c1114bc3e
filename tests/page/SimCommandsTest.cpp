/*
 * Tests the simulator's page commands against a SimulatedBluetooth radio, reached through a
 * BleBridge and a HostTransport, all timed by one VirtualScheduler. The test advances that clock
 * to let connecting, subscribing and status reports happen, then checks the result. Commands are
 * sent as JSON text through the registry. Their effects are read back from sim_state, from the
 * radio's rig objects, or from the reports collected after subscribing.
 */
#include "page/SimCommands.h"
#include "ble/BleBridge.h"
#include "ble/DeviceChooser.h"
#include "ble/HostTransport.h"
#include "bridge/CommandRegistry.h"
#include "rig/RigGatt.h"
#include "runtime/VirtualScheduler.h"
#include "sim/SimulatedBluetooth.h"
#include "support/TaskProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vorpin;
using sim::SimulatedBluetooth;

namespace {

class SimControls : public ::testing::Test {
protected:
    // Chooser requests are kept in asks, so a test can answer one by its requestId.
    void SetUp() override {
        chooser.addRequestObserver([this](const ChooserRequest& request) { asks << request; });
        page::registerSimCommands(registry, radio, transport);
    }
    // Sends JSON text as arguments and takes the result only if the command finished at once; a
    // command still waiting, such as one blocked on the chooser, comes back as a "pending"
    // failure.
    CommandResult call(const QString& name, const QByteArray& json) {
        TaskProbe<CommandResult> probe(registry.invoke(name, QJsonDocument::fromJson(json).object()));
        return probe.done() ? probe.value() : CommandResult::fail(QStringLiteral("pending"));
    }
    // Finds a rig in sim_state by device id; an unknown id gives an empty object, whose fields
    // read as false, zero or empty.
    QJsonObject rigState(const QString& deviceId) {
        for (const QJsonValue& r : call(QStringLiteral("sim_state"), "{}").value()[QStringLiteral("rigs")].toArray())
            if (r[QStringLiteral("deviceId")].toString() == deviceId)
                return r.toObject();
        return {};
    }
    // No timeout is given, and one second on the virtual clock must be enough for the connection
    // to complete; drops are counted through dropped.
    void connectSwitch2() {
        TaskProbe<Status> connecting(transport.connect(SimulatedBluetooth::SWITCH2_ID, dropped, std::nullopt));
        clock.advance(1000);
        ASSERT_TRUE(connecting.done() && connecting.value().isOk());
    }

    // The Switch 2's reports from now on go to `reports`.
    void subscribeSwitch2() {
        // Subscribes to the rig's notify characteristic; 100 ms of virtual time completes the
        // subscription.
        TaskProbe<Status> subscribe(transport.startNotifications(
            SimulatedBluetooth::SWITCH2_ID, rig::SWITCH2_LAYOUT.rigService, rig::SWITCH2_LAYOUT.notifyChar,
            [this](const QByteArray& r) { reports << r; }));
        clock.advance(100);
        ASSERT_TRUE(subscribe.done() && subscribe.value().isOk()) << subscribe.value().error().toStdString();
    }

    // Declared before radio and bridge, which are built with it; chooser likewise precedes
    // transport.
    VirtualScheduler clock;
    QList<QByteArray> reports;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    QList<ChooserRequest> asks;
    DialogDeviceChooser chooser;
    HostTransport transport{bridge, chooser};
    CommandRegistry registry;
    int drops = 0;
    // Passed to every connect, so drops counts each lost link.
    BleTransport::DropCallback dropped = [this](const QString&) { ++drops; };
};

} // namespace

TEST_F(SimControls, StateListsBothRigsWithTheirFrames) {
    const QJsonArray rigs = call(QStringLiteral("sim_state"), "{}").value()[QStringLiteral("rigs")].toArray();
    // The simulator lists two rigs.
    ASSERT_EQ(rigs.size(), 2);
    // This rig is never connected here, so its state shows its starting values.
    const QJsonObject go = rigState(SimulatedBluetooth::SWITCH_GO_ID);
    EXPECT_EQ(go[QStringLiteral("type")].toString(), QStringLiteral("switchgo"));
    EXPECT_EQ(go[QStringLiteral("name")].toString(), QStringLiteral("Switch Go (simulated)"));
    EXPECT_TRUE(go[QStringLiteral("inRange")].toBool());
    EXPECT_FALSE(go[QStringLiteral("connected")].toBool());
    EXPECT_EQ(go[QStringLiteral("battery")].toInt(), 55);
    EXPECT_EQ(go[QStringLiteral("temperature")].toInt(), 72);
    EXPECT_EQ(go[QStringLiteral("profile")].toInt(), 1);
    EXPECT_EQ(go[QStringLiteral("firmware")].toString(), SimulatedBluetooth::OLD_FIRMWARE);

    // A frame written after connecting is listed in the rig's frames as lowercase hex, though it
    // was sent as uppercase text.
    connectSwitch2();
    TaskProbe<Status> write(transport.write(SimulatedBluetooth::SWITCH2_ID, rig::SWITCH2_LAYOUT.rigService,
                                            rig::SWITCH2_LAYOUT.writeChar, QByteArray::fromHex("C604AAC6")));
    ASSERT_TRUE(write.value().isOk());
    const QJsonObject s2 = rigState(SimulatedBluetooth::SWITCH2_ID);
    EXPECT_TRUE(s2[QStringLiteral("connected")].toBool());
    EXPECT_EQ(s2[QStringLiteral("frames")].toArray(), QJsonArray{QStringLiteral("c604aac6")});
}

TEST_F(SimControls, SetChangesTheRigAndItsNextStatusSaysSo) {
    connectSwitch2();
    subscribeSwitch2();
    ASSERT_TRUE(call(QStringLiteral("sim_set"),
                     R"({"deviceId":"C0:FF:EE:00:00:02","battery":20,"charging":true,"name":"Desk",
                         "firmware":"SW2-250101-X","silent":false})")
                    .isOk());
    // Cleared so only reports sent after the change are counted.
    reports.clear();
    // One second of virtual time brings exactly one status report.
    clock.advance(1000);
    ASSERT_EQ(reports.size(), 1);
    // The report's bytes at offsets 16 and 17 are checked against what the change produced.
    EXPECT_EQ(static_cast<quint8>(reports[0][16]), 20);
    EXPECT_EQ(static_cast<quint8>(reports[0][17]), 170);
    const QJsonObject s2 = rigState(SimulatedBluetooth::SWITCH2_ID);
    EXPECT_EQ(s2[QStringLiteral("name")].toString(), QStringLiteral("Desk"));
    EXPECT_EQ(s2[QStringLiteral("firmware")].toString(), QStringLiteral("SW2-250101-X"));
    EXPECT_TRUE(s2[QStringLiteral("charging")].toBool());
    EXPECT_TRUE(s2[QStringLiteral("connected")].toBool()) << "settings left out stay as they were";

    ASSERT_TRUE(
        call(QStringLiteral("sim_set"), R"({"deviceId":"C0:FF:EE:00:00:02","writeDelayMs":300,"refuseWrites":true})")
            .isOk());
    // These two settings are read back from the simulated rig object rather than from sim_state.
    EXPECT_EQ(radio.switch2().writeDelayMs(), 300);
    EXPECT_TRUE(radio.switch2().refusesWrites());
    // An unknown device id fails with a message naming it.
    EXPECT_EQ(call(QStringLiteral("sim_set"), R"({"deviceId":"nope","battery":5})").error(),
              QStringLiteral("No simulated rig nope"));
}

TEST_F(SimControls, DropAndLeavingRangeLoseTheLink) {
    connectSwitch2();
    // Dropping calls the drop callback once but leaves the rig in range.
    ASSERT_TRUE(call(QStringLiteral("sim_drop"), R"({"deviceId":"C0:FF:EE:00:00:02"})").isOk());
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(rigState(SimulatedBluetooth::SWITCH2_ID)[QStringLiteral("inRange")].toBool());

    connectSwitch2();
    // Taking the rig out of range also drops the link.
    ASSERT_TRUE(call(QStringLiteral("sim_set"), R"({"deviceId":"C0:FF:EE:00:00:02","inRange":false})").isOk());
    EXPECT_EQ(drops, 2);
    // With the rig out of range and a 2000 ms timeout, the attempt fails once that time has
    // passed.
    TaskProbe<Status> again(transport.connect(SimulatedBluetooth::SWITCH2_ID, dropped, 2000));
    clock.advance(2000);
    ASSERT_TRUE(again.done());
    EXPECT_EQ(again.value().error(), QStringLiteral("Connection timed out"));
}

TEST_F(SimControls, RequestDeviceOpensTheChooser) {
    // Invoked directly instead of through call(), because the command waits for the chooser and
    // would otherwise read as pending.
    TaskProbe<CommandResult> pick(
        registry.invoke(QStringLiteral("sim_request_device"),
                        QJsonObject{{QStringLiteral("services"), QJsonArray{rig::SWITCH2_LAYOUT.scanService}}}));
    ASSERT_EQ(asks.size(), 1);
    // Picking the rig for that request completes the command with its device id.
    ASSERT_TRUE(
        chooser.pick(asks[0].requestId, {SimulatedBluetooth::SWITCH2_ID, QStringLiteral("Switch 2 (simulated)")})
            .isOk());
    ASSERT_TRUE(pick.done());
    EXPECT_EQ(pick.value().value()[QStringLiteral("deviceId")].toString(), SimulatedBluetooth::SWITCH2_ID);
}

TEST_F(SimControls, SendStatusReportsAtOnceAtTheGivenTemperature) {
    const QByteArray request = R"({"deviceId":"C0:FF:EE:00:00:02","temperature":400})";
    // Before connecting and subscribing, sending a status fails with the rig named as not
    // reporting.
    EXPECT_EQ(call(QStringLiteral("sim_send_status"), request).error(),
              QStringLiteral("Simulated rig C0:FF:EE:00:00:02 is not reporting"));
    EXPECT_EQ(call(QStringLiteral("sim_send_status"), R"({"deviceId":"nope"})").error(),
              QStringLiteral("No simulated rig nope"));

    connectSwitch2();
    subscribeSwitch2();
    reports.clear();
    // After subscribing, the command succeeds and answers with the time it was sent.
    const CommandResult sent = call(QStringLiteral("sim_send_status"), request);
    ASSERT_TRUE(sent.isOk()) << sent.error().toStdString();
    EXPECT_GT(sent.value()[QStringLiteral("sentAtUs")].toDouble(), 1.7e15) << "wall-clock microseconds";
    clock.advance(10); // well inside the one-second rhythm
    ASSERT_EQ(reports.size(), 1);
    // The first byte of the report is checked against the expected value.
    EXPECT_EQ(static_cast<quint8>(reports[0][0]), 0xA9);
    // The temperature given stays in the rig's state after the report.
    EXPECT_EQ(rigState(SimulatedBluetooth::SWITCH2_ID)[QStringLiteral("temperature")].toInt(), 400);
}
