#include "page/GattCommands.h"

#include "ble/BleBridge.h"
#include "bridge/CommandRegistry.h"
#include "page/BleValues.h"

namespace vorpin::page {
namespace {

using namespace ble_values;

QByteArray bytesOf(const QJsonArray& list) {
    QByteArray bytes;
    bytes.reserve(list.size());
    for (const QJsonValue& v : list)
        bytes.append(static_cast<char>(v.toInt()));
    return bytes;
}

QList<ArgSpec> characteristicArgs() {
    return {arg(DEVICE_ID, ArgType::String), arg(SERVICE, ArgType::String), arg(CHARACTERISTIC, ArgType::String)};
}

} // namespace

void registerGattCommands(CommandRegistry& registry, BleBridge& bridge) {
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
}

} // namespace vorpin::page
