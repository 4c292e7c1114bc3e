/*
 * Tests the BLE commands the page can call and the events it receives, against a simulated radio
 * driven by a virtual clock. The fixture registers both the BLE and the raw GATT command sets into
 * one registry and records every event the commands emit, in order. Each test calls a command by
 * name with JSON text, advances the virtual clock so that asynchronous work such as connecting,
 * scanning or notifying can finish, and then checks the command's result and the recorded events.
 */
#include "page/BleCommands.h"
#include "ble/BleBridge.h"
#include "ble/ChooserStatus.h"
#include "ble/DeviceChooser.h"
#include "bridge/CommandRegistry.h"
#include "page/GattCommands.h"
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

class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Each event is stored as its name and payload object; a payload that is not a JSON object
        // is stored as an empty object, since that is what toObject gives.
        const EventSink sink = [this](const QString& name, const QJsonValue& payload) {
            events << std::pair(name, payload.toObject());
        };
        page::registerBleCommands(registry, bridge, chooser, status, sink);
        // Registering the GATT set as well gives the fixture the raw commands, which the first
        // test shows are absent without this call.
        page::registerGattCommands(registry, bridge, sink);
    }
    TaskProbe<CommandResult> call(const QString& name, const char* json) {
        // Text that does not parse to a JSON object becomes an empty argument object. A command
        // that finishes later is read through the probe only after the clock has been advanced.
        return TaskProbe<CommandResult>(registry.invoke(name, QJsonDocument::fromJson(json).object()));
    }
    QList<QJsonObject> eventsNamed(const char* name) const {
        QList<QJsonObject> list;
        // Keeps arrival order, so index 0 is the earliest event of that name.
        for (const auto& [n, payload] : events)
            if (n == QLatin1String(name))
                list << payload;
        return list;
    }

    // Members are built in declaration order, and each one takes references to those above it:
    // radio to clock, bridge to radio and clock, status to chooser, bridge and clock.
    VirtualScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    QList<std::pair<QString, QJsonObject>> events;
    DialogDeviceChooser chooser;
    ChooserStatus status{chooser, bridge, clock};
    CommandRegistry registry;
};

} // namespace

// A published build registers only what the screens use: no raw GATT access for the page.
TEST(PageBleCommands, RawGattCommandsComeOnlyWithTheirOwnRegistration) {
    // This test builds its own objects because the fixture's SetUp already registers the GATT
    // commands.
    VirtualScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    DialogDeviceChooser chooser;
    ChooserStatus status{chooser, bridge, clock};
    CommandRegistry registry;
    page::registerBleCommands(registry, bridge, chooser, status, [](const QString&, const QJsonValue&) {});
    const char* raw[] = {"ble_connect", "ble_disconnect",          "ble_read",
                         "ble_write",   "ble_start_notifications", "ble_stop_notifications"};
    for (const char* name : raw)
        EXPECT_FALSE(registry.contains(QString::fromLatin1(name))) << name;
    for (const char* name : {"ble_init", "ble_scan_start", "ble_scan_stop", "ble_choose_pick", "ble_choose_cancel"})
        EXPECT_TRUE(registry.contains(QString::fromLatin1(name))) << name;
    // The same registry gains the raw commands only through this second registration.
    page::registerGattCommands(registry, bridge, [](const QString&, const QJsonValue&) {});
    for (const char* name : raw)
        EXPECT_TRUE(registry.contains(QString::fromLatin1(name))) << name;
}

TEST_F(PageCommands, CommandsAndEventsCarryTheDocumentedShapes) {
    EXPECT_TRUE(call(QStringLiteral("ble_init"), "{}").value().isOk());
    ASSERT_TRUE(call(QStringLiteral("ble_scan_start"), R"({"services":["0000fee7-0000-1000-8000-00805f9b34fb"]})")
                    .value()
                    .isOk());
    // 100 virtual milliseconds let the simulated radio report the device once before the scan is
    // stopped, so exactly one ble:scan event is expected.
    clock.advance(100);
    ASSERT_TRUE(call(QStringLiteral("ble_scan_stop"), "{}").value().isOk());
    const auto scans = eventsNamed("ble:scan");
    ASSERT_EQ(scans.size(), 1);
    EXPECT_EQ(scans[0].value(QStringLiteral("deviceId")).toString(), SimulatedBluetooth::SWITCH2_ID);
    EXPECT_EQ(scans[0].value(QStringLiteral("name")).toString(), QStringLiteral("Switch 2 (simulated)"));
    EXPECT_TRUE(scans[0].value(QStringLiteral("rssi")).isDouble());
    // The signal text is checked against signalLabel applied to the rssi from the same event.
    EXPECT_EQ(scans[0].value(QStringLiteral("signal")).toString(),
              signalLabel(scans[0].value(QStringLiteral("rssi")).toInt()));
    EXPECT_EQ(scans[0].value(QStringLiteral("uuids")).toArray(),
              QJsonArray{QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb")});

    // timeoutMs must be present because ble_connect refuses without it (see
    // ConnectNeedsItsTimeLimit). The connection only completes after the clock advances 1000 ms.
    auto connect = call(QStringLiteral("ble_connect"), R"({"deviceId":"C0:FF:EE:00:00:02","timeoutMs":0})");
    clock.advance(1000);
    ASSERT_TRUE(connect.done() && connect.value().isOk()) << connect.value().error().toStdString();
    EXPECT_TRUE(connect.value().value().isNull());

    const char* notify = R"({"deviceId":"C0:FF:EE:00:00:02","service":"0000fee7-0000-1000-8000-00805f9b34fb",
                             "characteristic":"0000fec2-0000-1000-8000-00805f9b34fb"})";
    ASSERT_TRUE(call(QStringLiteral("ble_start_notifications"), notify).value().isOk());
    clock.advance(100);
    const auto notes = eventsNamed("ble:notify");
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes[0].value(QStringLiteral("service")).toString(), rig::SWITCH2_LAYOUT.rigService);
    EXPECT_EQ(notes[0].value(QStringLiteral("characteristic")).toString(), rig::SWITCH2_LAYOUT.notifyChar);
    // The first notification is checked by its first byte, 0xA3, after 100 ms of virtual time.
    EXPECT_EQ(notes[0].value(QStringLiteral("value")).toArray().first().toInt(), 0xA3);

    // The decimal bytes 198,4,170,198 are c6 04 aa c6 in hex, which the simulated rig must record
    // as its latest frame.
    auto write = call(QStringLiteral("ble_write"), R"({"deviceId":"C0:FF:EE:00:00:02",
        "service":"0000fee7-0000-1000-8000-00805f9b34fb","characteristic":"0000fec1-0000-1000-8000-00805f9b34fb",
        "value":[198,4,170,198]})");
    ASSERT_TRUE(write.value().isOk());
    EXPECT_EQ(radio.switch2().rig().frames().last(), QByteArray::fromHex("c604aac6"));

    auto read = call(QStringLiteral("ble_read"), R"({"deviceId":"C0:FF:EE:00:00:02",
        "service":"0000180a-0000-1000-8000-00805f9b34fb","characteristic":"00002a28-0000-1000-8000-00805f9b34fb"})");
    ASSERT_TRUE(read.value().isOk());
    QByteArray firmware;
    // The read result is a JSON list of byte numbers; it is rebuilt into bytes and compared with
    // the simulated firmware text.
    for (const QJsonValue& b : read.value().value().toArray())
        firmware.append(static_cast<char>(b.toInt()));
    EXPECT_EQ(firmware, SimulatedBluetooth::NEW_FIRMWARE.toUtf8());

    ASSERT_TRUE(call(QStringLiteral("ble_stop_notifications"), notify).value().isOk());
    auto bye = call(QStringLiteral("ble_disconnect"), R"({"deviceId":"C0:FF:EE:00:00:02"})");
    clock.advance(100);
    ASSERT_TRUE(bye.done() && bye.value().isOk());
    const QList<QJsonObject> expected{QJsonObject{{QStringLiteral("deviceId"), SimulatedBluetooth::SWITCH2_ID}}};
    EXPECT_EQ(eventsNamed("ble:disconnected"), expected);
}

// The rig link subscribes in C++ and its reports come every second: the page hears only what it
// subscribed to itself, until it stops or the device drops.
TEST_F(PageCommands, OnlyNotificationsThePageSubscribedToReachIt) {
    const QString id = SimulatedBluetooth::SWITCH2_ID;
    const auto& gatt = rig::SWITCH2_LAYOUT;
    const auto connect = [&] {
        auto connected = call(QStringLiteral("ble_connect"), R"({"deviceId":"C0:FF:EE:00:00:02","timeoutMs":0})");
        clock.advance(1000);
        ASSERT_TRUE(connected.done() && connected.value().isOk());
    };
    const auto heard = [&] {
        clock.advance(3000);
        return eventsNamed("ble:notify").size();
    };
    connect();
    // The bridge's own subscription from C++ must produce no page events across the 3 s that
    // heard() advances.
    TaskProbe<Status> linkOwn(bridge.startNotifications(id, gatt.rigService, gatt.notifyChar));
    EXPECT_EQ(heard(), 0) << "the rig link's own subscription";

    // the page's ids in another case name the same characteristic
    const char* notify = R"({"deviceId":"C0:FF:EE:00:00:02","service":"0000FEE7-0000-1000-8000-00805F9B34FB",
                             "characteristic":"0000FEC2-0000-1000-8000-00805F9B34FB"})";
    ASSERT_TRUE(call(QStringLiteral("ble_start_notifications"), notify).value().isOk());
    // 3 s of reports arriving once a second should give at least two events.
    const qsizetype subscribed = heard();
    EXPECT_GE(subscribed, 2);

    ASSERT_TRUE(call(QStringLiteral("ble_stop_notifications"), notify).value().isOk());
    // The link subscribes again after the page stopped; the page's count must not grow.
    TaskProbe<Status> linkAgain(bridge.startNotifications(id, gatt.rigService, gatt.notifyChar));
    EXPECT_EQ(heard(), subscribed) << "after the page stopped";

    ASSERT_TRUE(call(QStringLiteral("ble_start_notifications"), notify).value().isOk());
    auto bye = call(QStringLiteral("ble_disconnect"), R"({"deviceId":"C0:FF:EE:00:00:02"})");
    clock.advance(100);
    // Baseline taken after the drop. The page subscribed before the disconnect, yet after
    // reconnecting it must hear nothing more, because the drop ends its subscription.
    const qsizetype beforeDrop = eventsNamed("ble:notify").size();
    connect();
    TaskProbe<Status> linkAfterDrop(bridge.startNotifications(id, gatt.rigService, gatt.notifyChar));
    EXPECT_EQ(heard(), beforeDrop) << "after the device dropped";
}

TEST_F(PageCommands, ConnectNeedsItsTimeLimit) {
    auto connect = call(QStringLiteral("ble_connect"), R"({"deviceId":"C0:FF:EE:00:00:02"})");
    // The refusal comes back at once and names both the command and the missing argument.
    EXPECT_EQ(connect.value().error(), QStringLiteral("ble_connect: missing argument \"timeoutMs\""));
}

TEST_F(PageCommands, TheChoosersAnswersComeBackAsCommands) {
    // Opening a chooser request emits one ble:choose event with a requestId, followed by one
    // status line saying it is scanning.
    TaskProbe<Result<BleDevice>> pick(chooser.choose({rig::SWITCH2_LAYOUT.scanService}));
    const auto asks = eventsNamed("ble:choose");
    ASSERT_EQ(asks.size(), 1);
    const qint64 id = asks[0].value(QStringLiteral("requestId")).toInteger();
    const QList<QJsonObject> lines{
        QJsonObject{{QStringLiteral("requestId"), id}, {QStringLiteral("status"), CHOOSER_SCANNING}}};
    EXPECT_EQ(eventsNamed("ble:choose_status"), lines);
    // A null name is accepted, and the chosen device then has an empty name.
    const QByteArray answer =
        QStringLiteral(R"({"requestId":%1,"deviceId":"C0:FF:EE:00:00:02","name":null})").arg(id).toUtf8();
    ASSERT_TRUE(call(QStringLiteral("ble_choose_pick"), answer.constData()).value().isOk());
    ASSERT_TRUE(pick.done());
    EXPECT_EQ(pick.value().value().deviceId, SimulatedBluetooth::SWITCH2_ID);
    EXPECT_TRUE(pick.value().value().name.isEmpty());

    TaskProbe<Result<BleDevice>> cancel(chooser.choose({}));
    // The id to cancel is taken from the chooser's open request, not from an event.
    const QByteArray cancelArgs = QStringLiteral(R"({"requestId":%1})").arg(chooser.openRequest()).toUtf8();
    ASSERT_TRUE(call(QStringLiteral("ble_choose_cancel"), cancelArgs.constData()).value().isOk());
    EXPECT_EQ(cancel.value().error(), QStringLiteral("User cancelled device chooser"));
    // A second cancel with the same id fails because that request is already closed.
    EXPECT_FALSE(call(QStringLiteral("ble_choose_cancel"), cancelArgs.constData()).value().isOk());
}
