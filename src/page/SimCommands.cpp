#include "page/SimCommands.h"

#include "ble/BleTransport.h"
#include "bridge/CommandRegistry.h"
#include "sim/SimulatedBluetooth.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorpin::page {

using namespace vorpin::sim;

namespace {

const QString DEVICE_ID = QStringLiteral("deviceId");

// The rig's five profiles as it keeps them (curve points as set, empty slots left out).
QJsonArray profilesOf(const SimRig& rig) {
    QJsonArray profiles;
    for (const SimProfile& p : rig.state().profiles) {
        QJsonArray curve;
        for (const auto& point : p.curve)
            if (point)
                curve.append(QJsonObject{{QStringLiteral("tempF"), point->tempF},
                                         {QStringLiteral("timeSecs"), point->timeSecs}});
        profiles.append(QJsonObject{{QStringLiteral("tempF"), p.tempF},
                                    {QStringLiteral("mode"), p.mode},
                                    {QStringLiteral("holdSecs"), p.holdSecs},
                                    {QStringLiteral("curve"), curve}});
    }
    return profiles;
}

QJsonObject describe(const SimPeripheral& device) {
    const SimRig& rig = device.rig();
    QJsonArray frames;
    for (const QByteArray& frame : rig.frames())
        frames.append(QString::fromLatin1(frame.toHex()));
    QJsonArray arrivals;
    for (qint64 us : rig.frameArrivalsUs())
        arrivals.append(static_cast<double>(us));
    return QJsonObject{
        {DEVICE_ID, device.id()},
        {QStringLiteral("type"), rig.identity().type},
        {QStringLiteral("name"), rig.identity().name},
        {QStringLiteral("inRange"), device.inRange()},
        {QStringLiteral("connected"), device.isConnected()},
        {QStringLiteral("battery"), rig.battery()},
        {QStringLiteral("charging"), rig.state().charging},
        {QStringLiteral("temperature"), rig.temperatureF()},
        {QStringLiteral("heating"), rig.state().heating},
        {QStringLiteral("profile"), rig.state().profile},
        {QStringLiteral("firmware"), rig.identity().firmware},
        {QStringLiteral("profiles"), profilesOf(rig)},
        {QStringLiteral("cleaning"), rig.state().cleaning},
        {QStringLiteral("frames"), frames},
        {QStringLiteral("frameArrivalsUs"), arrivals},
    };
}

CommandResult state(const SimulatedBluetooth& radio) {
    QJsonArray rigs;
    for (const auto& device : radio.adapter().devices())
        rigs.append(describe(*device));
    return CommandResult::ok(
        QJsonObject{{QStringLiteral("rigs"), rigs}, {QStringLiteral("scanning"), radio.adapter().isScanning()}});
}

CommandResult unknownRig(const QString& deviceId) {
    return CommandResult::fail(QStringLiteral("No simulated rig %1").arg(deviceId));
}

CommandResult set(const SimulatedBluetooth& radio, const QJsonObject& a) {
    SimPeripheral* device = radio.device(a.value(DEVICE_ID).toString());
    if (!device)
        return unknownRig(a.value(DEVICE_ID).toString());
    SimRig& rig = device->rig();
    const auto given = [&a](const char* key) {
        const QJsonValue value = a.value(QLatin1String(key));
        return !value.isNull() && !value.isUndefined();
    };
    if (given("battery"))
        rig.setBattery(a.value(QStringLiteral("battery")).toDouble());
    if (given("charging"))
        rig.setCharging(a.value(QStringLiteral("charging")).toBool());
    if (given("firmware"))
        rig.setFirmware(a.value(QStringLiteral("firmware")).toString());
    if (given("name"))
        rig.setName(a.value(QStringLiteral("name")).toString());
    if (given("silent"))
        rig.setSilent(a.value(QStringLiteral("silent")).toBool());
    if (given("refuseWrites"))
        device->setRefuseWrites(a.value(QStringLiteral("refuseWrites")).toBool());
    if (given("writeDelayMs"))
        device->setWriteDelayMs(static_cast<qint64>(a.value(QStringLiteral("writeDelayMs")).toDouble()));
    if (given("inRange"))
        device->setInRange(a.value(QStringLiteral("inRange")).toBool());
    return CommandResult::ok(describe(*device));
}

// A status report right now, optionally at a new temperature; answers when it went out.
CommandResult sendStatus(const SimulatedBluetooth& radio, const QJsonObject& a) {
    SimPeripheral* device = radio.device(a.value(DEVICE_ID).toString());
    if (!device)
        return unknownRig(a.value(DEVICE_ID).toString());
    SimRig& rig = device->rig();
    if (!rig.isReporting())
        return CommandResult::fail(QStringLiteral("Simulated rig %1 is not reporting").arg(device->id()));
    const QJsonValue temperature = a.value(QStringLiteral("temperature"));
    if (temperature.isDouble())
        rig.mutableState().temperatureF = temperature.toDouble();
    const qint64 sentAtUs = wallClockUs();
    rig.sendStatusNow();
    return CommandResult::ok(QJsonObject{{QStringLiteral("sentAtUs"), static_cast<double>(sentAtUs)}});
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
                      optionalArg(QStringLiteral("silent"), ArgType::Boolean)},
                     [&radio](const QJsonObject& a) { return set(radio, a); });
    registry.addSync(QStringLiteral("sim_send_status"),
                     {arg(DEVICE_ID, ArgType::String), optionalArg(QStringLiteral("temperature"), ArgType::Number)},
                     [&radio](const QJsonObject& a) { return sendStatus(radio, a); });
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
                     for (const QJsonValue& v : a.value(QStringLiteral("services")).toArray())
                         services << v.toString();
                     const Result<BleDevice> chosen = co_await transport.requestDevice(services, {});
                     if (!chosen)
                         co_return CommandResult::fail(chosen.error());
                     co_return CommandResult::ok(QJsonObject{{DEVICE_ID, chosen.value().deviceId},
                                                             {QStringLiteral("name"), chosen.value().name}});
                 });
}

} // namespace vorpin::page
