/*
 * Exposes the simulated Bluetooth stack as page commands: reading the simulated adapter and its
 * rigs, changing a rig's settings, forcing status reports, dropping links, switching the adapter's
 * power and running the transport's device request. Rig commands look the rig up by deviceId first
 * and answer a failure naming the id when none matches. Everything answers synchronously except
 * sim_request_device, which awaits the transport.
 */
#include "page/SimCommands.h"

#include "ble/BleTransport.h"
#include "bridge/CommandRegistry.h"
#include "page/BleValues.h"
#include "sim/SimControl.h"
#include "sim/SimulatedBluetooth.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorpin::page {

using namespace vorpin::sim;

namespace {

using ble_values::DEVICE_ID;

// Lists the adapter's devices in the order devices() returns them, each described by describeRig,
// together with the adapter's scanning and powered flags.
CommandResult state(const SimulatedBluetooth& radio) {
    QJsonArray rigs;
    for (const auto& device : radio.adapter().devices())
        rigs.append(describeRig(*device));
    return CommandResult::ok(QJsonObject{{QStringLiteral("rigs"), rigs},
                                         {QStringLiteral("scanning"), radio.adapter().isScanning()},
                                         {QStringLiteral("powered"), radio.adapter().isPowered()}});
}

CommandResult unknownRig(const QString& deviceId) {
    return CommandResult::fail(QStringLiteral("No simulated rig %1").arg(deviceId));
}

// The whole argument object goes to applyRigSettings, so the optional fields declared for sim_set
// reach it as sent; the answer is the rig's description after the change.
CommandResult set(const SimulatedBluetooth& radio, const QJsonObject& a) {
    SimPeripheral* device = radio.device(a.value(DEVICE_ID).toString());
    if (!device)
        return unknownRig(a.value(DEVICE_ID).toString());
    applyRigSettings(*device, a);
    return CommandResult::ok(describeRig(*device));
}

// A status report right now, optionally at a new temperature; answers when it went out.
CommandResult sendStatus(const SimulatedBluetooth& radio, const QJsonObject& a) {
    SimPeripheral* device = radio.device(a.value(DEVICE_ID).toString());
    if (!device)
        return unknownRig(a.value(DEVICE_ID).toString());
    // A temperature that is not a number, including a missing one, is passed on as nullopt.
    const QJsonValue temperature = a.value(QStringLiteral("temperature"));
    const std::optional<qint64> sentAtUs =
        sendStatusNow(*device, temperature.isDouble() ? std::optional(temperature.toDouble()) : std::nullopt);
    // No send time means the rig did not report, which answers a failure instead of a time.
    if (!sentAtUs)
        return CommandResult::fail(QStringLiteral("Simulated rig %1 is not reporting").arg(device->id()));
    // The microsecond time is sent as a double, which stays exact up to 2^53.
    return CommandResult::ok(QJsonObject{{QStringLiteral("sentAtUs"), static_cast<double>(*sentAtUs)}});
}

} // namespace

void registerSimCommands(CommandRegistry& registry, SimulatedBluetooth& radio, BleTransport& transport) {
    registry.addSync(QStringLiteral("sim_state"), {}, [&radio](const QJsonObject&) { return state(radio); });
    registry.addSync(QStringLiteral("sim_set"),
                     {arg(DEVICE_ID, ArgType::String), optionalArg(QStringLiteral("inRange"), ArgType::Boolean),
                      optionalArg(QStringLiteral("battery"), ArgType::Number),
                      optionalArg(QStringLiteral("charging"), ArgType::Boolean),
                      optionalArg(QStringLiteral("firmware"), ArgType::String),
                      optionalArg(QStringLiteral("name"), ArgType::String),
                      optionalArg(QStringLiteral("refuseWrites"), ArgType::Boolean),
                      optionalArg(QStringLiteral("writeDelayMs"), ArgType::Number),
                      optionalArg(QStringLiteral("refuseConnects"), ArgType::Boolean),
                      optionalArg(QStringLiteral("silent"), ArgType::Boolean)},
                     [&radio](const QJsonObject& a) { return set(radio, a); });
    // Only the adapter's power changes; answers null.
    registry.addSync(QStringLiteral("sim_set_powered"), {arg(QStringLiteral("powered"), ArgType::Boolean)},
                     [&radio](const QJsonObject& a) {
                         radio.adapter().setPowered(a.value(QStringLiteral("powered")).toBool());
                         return CommandResult::ok(QJsonValue::Null);
                     });
    registry.addSync(QStringLiteral("sim_send_status"),
                     {arg(DEVICE_ID, ArgType::String), optionalArg(QStringLiteral("temperature"), ArgType::Number)},
                     [&radio](const QJsonObject& a) { return sendStatus(radio, a); });
    // Lookup as in set; on success the rig drops its link and the command answers null.
    registry.addSync(QStringLiteral("sim_drop"), {arg(DEVICE_ID, ArgType::String)}, [&radio](const QJsonObject& a) {
        SimPeripheral* device = radio.device(a.value(DEVICE_ID).toString());
        if (!device)
            return unknownRig(a.value(DEVICE_ID).toString());
        device->dropLink();
        return CommandResult::ok(QJsonValue::Null);
    });
    registry.add(QStringLiteral("sim_request_device"), {arg(QStringLiteral("services"), ArgType::StringList)},
                 [&transport](const QJsonObject& a) -> QCoro::Task<CommandResult> {
                     QStringList services;
                     // Entries that are not strings become empty strings here.
                     for (const QJsonValue& v : a.value(QStringLiteral("services")).toArray())
                         services << v.toString();
                     // A failed request answers its own error text; a chosen device answers its
                     // deviceId and name.
                     const Result<BleDevice> chosen = co_await transport.requestDevice(services, {});
                     if (!chosen)
                         co_return CommandResult::fail(chosen.error());
                     co_return CommandResult::ok(QJsonObject{{DEVICE_ID, chosen.value().deviceId},
                                                             {QStringLiteral("name"), chosen.value().name}});
                 });
}

} // namespace vorpin::page
