/*
 * Registers raw GATT commands that forward to the BLE bridge, and pushes ble:notify only for
 * characteristics the page subscribed to. A shared set of characteristic keys links these parts.
 * ble_start_notifications adds a key, ble_stop_notifications removes it, a bridge disconnect drops
 * all keys of that device, and the notification filter checks against the set. The set lives in a
 * shared_ptr held by the signal handlers and the two notification commands, so it stays alive
 * while any of them does. Values go out as byte lists and come in as byte lists.
 */
#include "page/GattCommands.h"

#include "ble/BleBridge.h"
#include "ble/CharacteristicKey.h"
#include "bridge/CommandRegistry.h"
#include "page/BleValues.h"

#include <QSet>

#include <memory>

namespace vorpin::page {
namespace {

using namespace ble_values;

// The char cast keeps each entry's low 8 bits, so an entry of 255 gives the byte 0xFF. Reserving
// the list size means the array never regrows.
QByteArray bytesOf(const QJsonArray& list) {
    QByteArray bytes;
    bytes.reserve(list.size());
    for (const QJsonValue& v : list)
        bytes.append(static_cast<char>(v.toInt()));
    return bytes;
}

// Read, start and stop take exactly these three arguments, and write extends a copy of the list
// with value.
QList<ArgSpec> characteristicArgs() {
    return {arg(DEVICE_ID, ArgType::String), arg(SERVICE, ArgType::String), arg(CHARACTERISTIC, ArgType::String)};
}

QString subscriptionKey(const QJsonObject& a) {
    // Built with the same argument order as the notification filter's lookup, so inserts, removals
    // and lookups all match.
    return characteristicKey(text(a, DEVICE_ID), text(a, SERVICE), text(a, CHARACTERISTIC));
}

// The page hears only the notifications it subscribed to: the rig link's own subscription sends
// one a second, and pushing each through the page cost the idle application about a sixth of its
// processor.
void forwardSubscribedNotifications(BleBridge& bridge, const std::shared_ptr<QSet<QString>>& subscribed,
                                    const EventSink& sink) {
    QObject::connect(&bridge, &BleBridge::notification, &bridge,
                     [sink, subscribed](const QString& deviceId, const QString& service, const QString& characteristic,
                                        const QByteArray& value) {
                         // Notifications whose key is not in the set are dropped here, before any
                         // JSON is built.
                         if (!subscribed->contains(characteristicKey(deviceId, service, characteristic)))
                             return;
                         sink(QStringLiteral("ble:notify"), QJsonObject{{DEVICE_ID, deviceId},
                                                                        {SERVICE, service},
                                                                        {CHARACTERISTIC, characteristic},
                                                                        {QStringLiteral("value"), byteList(value)}});
                     });
    QObject::connect(&bridge, &BleBridge::disconnected, &bridge, [subscribed](const QString& deviceId) {
        // Removes every key that isKeyOfDevice matches for the dropped device. After a reconnect,
        // the page hears nothing more until it calls ble_start_notifications again.
        subscribed->removeIf([&deviceId](const QString& key) { return isKeyOfDevice(key, deviceId); });
    });
}

} // namespace

void registerGattCommands(CommandRegistry& registry, BleBridge& bridge, EventSink sink) {
    // There is one set per registration, shared by the filter and both notification commands.
    const auto subscribed = std::make_shared<QSet<QString>>();
    forwardSubscribedNotifications(bridge, subscribed, sink);
    registry.add(QStringLiteral("ble_connect"),
                 {arg(DEVICE_ID, ArgType::String), arg(QStringLiteral("timeoutMs"), ArgType::Integer)},
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     // timeoutMs is read as a 64-bit integer and passed straight to connect.
                     co_return done(
                         co_await bridge.connect(text(a, DEVICE_ID), a.value(QStringLiteral("timeoutMs")).toInteger()));
                 });
    registry.add(QStringLiteral("ble_disconnect"), {arg(DEVICE_ID, ArgType::String)},
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     // disconnect's result is not checked, so this command always answers null
                     // once the disconnect completes.
                     co_await bridge.disconnect(text(a, DEVICE_ID));
                     co_return CommandResult::ok(QJsonValue::Null);
                 });
    registry.add(QStringLiteral("ble_read"), characteristicArgs(),
                 [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     const Result<QByteArray> value =
                         co_await bridge.read(text(a, DEVICE_ID), text(a, SERVICE), text(a, CHARACTERISTIC));
                     // A failed read returns the bridge's error. A successful one answers the
                     // bytes as a list of numbers from 0 to 255.
                     co_return value ? CommandResult::ok(byteList(value.value())) : CommandResult::fail(value.error());
                 });
    QList<ArgSpec> writeArgs = characteristicArgs();
    // The written value arrives as a byte list and is turned back into bytes by bytesOf.
    writeArgs << arg(QStringLiteral("value"), ArgType::ByteList);
    registry.add(QStringLiteral("ble_write"), writeArgs, [&bridge](const QJsonObject& a) -> QCoro::Task<CommandResult> {
        co_return done(co_await bridge.write(text(a, DEVICE_ID), text(a, SERVICE), text(a, CHARACTERISTIC),
                                             bytesOf(a.value(QStringLiteral("value")).toArray())));
    });
    registry.add(QStringLiteral("ble_start_notifications"), characteristicArgs(),
                 [&bridge, subscribed](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     const QString key = subscriptionKey(a); // the first notification may come before the answer
                     subscribed->insert(key);
                     const auto started = co_await bridge.startNotifications(text(a, DEVICE_ID), text(a, SERVICE),
                                                                             text(a, CHARACTERISTIC));
                     // On failure the key is taken back out, so the filter does not pass
                     // notifications for a subscription that never started.
                     if (!started)
                         subscribed->remove(key);
                     co_return done(started);
                 });
    registry.add(QStringLiteral("ble_stop_notifications"), characteristicArgs(),
                 [&bridge, subscribed](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     // The key is removed before stopping, so notifications that arrive during the
                     // stop are already dropped, even if the stop itself fails.
                     subscribed->remove(subscriptionKey(a));
                     co_return done(co_await bridge.stopNotifications(text(a, DEVICE_ID), text(a, SERVICE),
                                                                      text(a, CHARACTERISTIC)));
                 });
}

} // namespace vorpin::page
