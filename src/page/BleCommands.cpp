#include "page/BleCommands.h"

#include "ble/BleBridge.h"
#include "ble/DeviceChooser.h"
#include "bridge/CommandRegistry.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorpin::page {
namespace {

const QString DEVICE_ID = QStringLiteral("deviceId");
const QString SERVICE = QStringLiteral("service");
const QString CHARACTERISTIC = QStringLiteral("characteristic");

QString text(const QJsonObject& args, const QString& name) {
    return args.value(name).toString();
}

QJsonArray byteList(const QByteArray& bytes) {
    QJsonArray list;
    for (const char b : bytes)
        list.append(static_cast<int>(static_cast<unsigned char>(b)));
    return list;
}

QByteArray bytesOf(const QJsonArray& list) {
    QByteArray bytes;
    bytes.reserve(list.size());
    for (const QJsonValue& v : list)
        bytes.append(static_cast<char>(v.toInt()));
    return bytes;
}

QJsonValue orNull(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}
QJsonValue orNull(const std::optional<int>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

CommandResult done(const Status& status) {
    return status ? CommandResult::ok(QJsonValue::Null) : CommandResult::fail(status.error());
}

QList<ArgSpec> characteristicArgs() {
    return {arg(DEVICE_ID, ArgType::String), arg(SERVICE, ArgType::String), arg(CHARACTERISTIC, ArgType::String)};
}

void forwardEvents(BleBridge& bridge, const EventSink& sink) {
    QObject::connect(&bridge, &BleBridge::scanResult, &bridge, [sink](const BleScanEvent& e) {
        sink(QStringLiteral("ble:scan"), QJsonObject{{DEVICE_ID, e.deviceId},
                                                     {QStringLiteral("name"), orNull(e.name)},
                                                     {QStringLiteral("rssi"), orNull(e.rssi)},
                                                     {QStringLiteral("signal"), signalLabel(e.rssi)},
                                                     {QStringLiteral("uuids"), QJsonArray::fromStringList(e.uuids)}});
    });
    QObject::connect(&bridge, &BleBridge::notification, &bridge,
                     [sink](const QString& deviceId, const QString& service, const QString& characteristic,
                            const QByteArray& value) {
                         sink(QStringLiteral("ble:notify"), QJsonObject{{DEVICE_ID, deviceId},
                                                                        {SERVICE, service},
                                                                        {CHARACTERISTIC, characteristic},
                                                                        {QStringLiteral("value"), byteList(value)}});
                     });
    QObject::connect(&bridge, &BleBridge::disconnected, &bridge, [sink](const QString& deviceId) {
        sink(QStringLiteral("ble:disconnected"), QJsonObject{{DEVICE_ID, deviceId}});
    });
}

void forwardChooserRequests(DialogDeviceChooser& chooser, const EventSink& sink) {
    chooser.addRequestObserver([sink](const ChooserRequest& request) {
        sink(QStringLiteral("ble:choose"),
             QJsonObject{{QStringLiteral("requestId"), request.requestId},
                         {QStringLiteral("services"), QJsonArray::fromStringList(request.services)},
                         {QStringLiteral("nothingFoundAfterMs"), CHOOSER_NOTHING_FOUND_MS}});
    });
}

void registerChooserAnswers(CommandRegistry& registry, DialogDeviceChooser& chooser) {
    const QString requestId = QStringLiteral("requestId");
    registry.addSync(QStringLiteral("ble_choose_pick"),
                     {arg(requestId, ArgType::Integer), arg(DEVICE_ID, ArgType::String),
                      optionalArg(QStringLiteral("name"), ArgType::String)},
                     [&chooser, requestId](const QJsonObject& a) {
                         const BleDevice device{text(a, DEVICE_ID), text(a, QStringLiteral("name"))};
                         return done(chooser.pick(a.value(requestId).toInteger(), device));
                     });
    registry.addSync(QStringLiteral("ble_choose_cancel"),
                     {arg(requestId, ArgType::Integer), optionalArg(QStringLiteral("error"), ArgType::String)},
                     [&chooser, requestId](const QJsonObject& a) {
                         return done(chooser.cancel(a.value(requestId).toInteger(), text(a, QStringLiteral("error"))));
                     });
}

} // namespace

void registerBleCommands(CommandRegistry& registry, BleBridge& bridge, DialogDeviceChooser& chooser, EventSink sink) {
    forwardEvents(bridge, sink);
    forwardChooserRequests(chooser, sink);
    registry.addSync(QStringLiteral("ble_init"), {}, [&bridge](const QJsonObject&) { return done(bridge.init()); });
    registry.addSync(QStringLiteral("ble_scan_start"), {arg(QStringLiteral("services"), ArgType::StringList)},
                     [&bridge](const QJsonObject& a) {
                         QStringList services;
                         for (const QJsonValue& v : a.value(QStringLiteral("services")).toArray())
                             services << v.toString();
                         return done(bridge.scanStart(services));
                     });
    registry.addSync(QStringLiteral("ble_scan_stop"), {}, [&bridge](const QJsonObject&) {
        bridge.scanStop();
        return CommandResult::ok(QJsonValue::Null);
    });
    registry.add(QStringLiteral("ble_connect"),
                 {arg(DEVICE_ID, ArgType::String), arg(QStringLiteral("timeoutMs"), ArgType::Integer)},
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     co_return done(
                         co_await bridge.connect(text(a, DEVICE_ID), a.value(QStringLiteral("timeoutMs")).toInteger()));
                 });
    registry.add(QStringLiteral("ble_disconnect"), {arg(DEVICE_ID, ArgType::String)},
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     co_await bridge.disconnect(text(a, DEVICE_ID));
                     co_return CommandResult::ok(QJsonValue::Null);
                 });
    registry.add(QStringLiteral("ble_read"), characteristicArgs(),
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     const Result<QByteArray> value =
                         co_await bridge.read(text(a, DEVICE_ID), text(a, SERVICE), text(a, CHARACTERISTIC));
                     co_return value ? CommandResult::ok(byteList(value.value())) : CommandResult::fail(value.error());
                 });
    QList<ArgSpec> writeArgs = characteristicArgs();
    writeArgs << arg(QStringLiteral("value"), ArgType::ByteList);
    registry.add(QStringLiteral("ble_write"), writeArgs, [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
        co_return done(co_await bridge.write(text(a, DEVICE_ID), text(a, SERVICE), text(a, CHARACTERISTIC),
                                             bytesOf(a.value(QStringLiteral("value")).toArray())));
    });
    registry.add(QStringLiteral("ble_start_notifications"), characteristicArgs(),
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     co_return done(co_await bridge.startNotifications(text(a, DEVICE_ID), text(a, SERVICE),
                                                                       text(a, CHARACTERISTIC)));
                 });
    registry.add(QStringLiteral("ble_stop_notifications"), characteristicArgs(),
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     co_return done(co_await bridge.stopNotifications(text(a, DEVICE_ID), text(a, SERVICE),
                                                                      text(a, CHARACTERISTIC)));
                 });
    registerChooserAnswers(registry, chooser);
}

} // namespace vorpin::page
