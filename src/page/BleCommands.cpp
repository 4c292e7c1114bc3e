/*
 * Connects the Bluetooth bridge, the device chooser and its status to the page. Bridge signals and
 * chooser observers become page events, and page commands start or stop scans or answer a pending
 * chooser request. A chooser request is announced through ble:choose with its requestId and may
 * get ble:choose_status updates. The page ends it with ble_choose_pick or ble_choose_cancel
 * carrying that same requestId. Every Status-returning call becomes a reply through done, which
 * answers null on success or fails with the error.
 */
#include "page/BleCommands.h"

#include "ble/BleBridge.h"
#include "ble/ChooserStatus.h"
#include "ble/DeviceChooser.h"
#include "bridge/CommandRegistry.h"
#include "page/BleValues.h"
#include "page/PageActions.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorpin::page {
namespace {

using namespace ble_values;

void forwardEvents(BleBridge& bridge, const EventSink& sink) {
    // The bridge is the connection's context object, so the connection goes away with the bridge,
    // and the sink is copied into the lambda. The name and rssi go through orNull, and the signal
    // label is derived from the same rssi.
    QObject::connect(&bridge, &BleBridge::scanResult, &bridge, [sink](const BleScanEvent& e) {
        sink(QStringLiteral("ble:scan"), QJsonObject{{DEVICE_ID, e.deviceId},
                                                     {QStringLiteral("name"), orNull(e.name)},
                                                     {QStringLiteral("rssi"), orNull(e.rssi)},
                                                     {QStringLiteral("signal"), signalLabel(e.rssi)},
                                                     {QStringLiteral("uuids"), QJsonArray::fromStringList(e.uuids)}});
    });
    // GattCommands also listens to this signal to drop that device's subscriptions, and the two
    // handlers run independently of each other.
    QObject::connect(&bridge, &BleBridge::disconnected, &bridge, [sink](const QString& deviceId) {
        sink(QStringLiteral("ble:disconnected"), QJsonObject{{DEVICE_ID, deviceId}});
    });
}

void forwardChooserRequests(DialogDeviceChooser& chooser, ChooserStatus& status, const EventSink& sink) {
    // Each new request is announced with its id and its service list. That id is what the page
    // must send back to pick or cancel.
    chooser.addRequestObserver([sink](const ChooserRequest& request) {
        sink(QStringLiteral("ble:choose"),
             QJsonObject{{QStringLiteral("requestId"), request.requestId},
                         {QStringLiteral("services"), QJsonArray::fromStringList(request.services)}});
    });
    status.addObserver([sink](qint64 requestId, const QString& text) {
        sink(QStringLiteral("ble:choose_status"),
             QJsonObject{{QStringLiteral("requestId"), requestId}, {QStringLiteral("status"), text}});
    });
}

void registerChooserAnswers(CommandRegistry& registry, DialogDeviceChooser& chooser) {
    // One name serves both the argument specs and the reads, so the two cannot drift apart.
    const QString requestId = QStringLiteral("requestId");
    registry.addSync(QStringLiteral("ble_choose_pick"),
                     {arg(requestId, ArgType::Integer), arg(DEVICE_ID, ArgType::String),
                      optionalArg(QStringLiteral("name"), ArgType::String)},
                     [&chooser, requestId](const QJsonObject& a) {
                         // The name is optional. When the page leaves it out, text reads an empty
                         // string, and that goes into the device as is.
                         const BleDevice device{text(a, DEVICE_ID), text(a, QStringLiteral("name"))};
                         // toInteger reads the id as a 64-bit integer, matching the qint64 ids
                         // that the status observer sends.
                         return done(chooser.pick(a.value(requestId).toInteger(), device));
                     });
    registry.addSync(QStringLiteral("ble_choose_cancel"),
                     {arg(requestId, ArgType::Integer), optionalArg(QStringLiteral("error"), ArgType::String)},
                     [&chooser, requestId](const QJsonObject& a) {
                         // A missing error argument reads as an empty string and is passed to
                         // cancel unchanged.
                         return done(chooser.cancel(a.value(requestId).toInteger(), text(a, QStringLiteral("error"))));
                     });
}

} // namespace

void registerBleCommands(CommandRegistry& registry, BleBridge& bridge, DialogDeviceChooser& chooser,
                         ChooserStatus& status, EventSink sink) {
    // The forwarders are connected before any command is registered, so events caused by a later
    // ble_init or scan reach the page.
    forwardEvents(bridge, sink);
    forwardChooserRequests(chooser, status, sink);
    registry.addSync(QStringLiteral("ble_init"), {}, [&bridge](const QJsonObject&) { return done(bridge.init()); });
    registry.addSync(QStringLiteral("ble_scan_start"), {arg(QStringLiteral("services"), ArgType::StringList)},
                     [&bridge](const QJsonObject& a) {
                         // The JSON array is copied entry by entry into the QStringList the bridge
                         // takes as its service filter.
                         QStringList services;
                         for (const QJsonValue& v : a.value(QStringLiteral("services")).toArray())
                             services << v.toString();
                         return done(bridge.scanStart(services));
                     });
    registry.addSync(QStringLiteral("ble_scan_stop"), {}, [&bridge](const QJsonObject&) {
        // scanStop gives no Status, so this command always answers null.
        bridge.scanStop();
        return CommandResult::ok(QJsonValue::Null);
    });
    registerChooserAnswers(registry, chooser);
}

} // namespace vorpin::page
