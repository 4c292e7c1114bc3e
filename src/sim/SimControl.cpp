/*
 * Builds the JSON picture of a simulated rig and applies JSON control changes to it. describeRig
 * gathers identity, link state, battery, heating, profiles and the received frames with their
 * arrival times. applyRigSettings changes only the keys present. It splits them between rig values
 * and link faults set on the peripheral. sendStatusNow forces an immediate status report and
 * returns when it went out.
 */
#include "sim/SimControl.h"

#include <QJsonArray>

namespace vorpin::sim {
namespace {

// The rig's five profiles as it keeps them (curve points as set, empty slots left out).
QJsonArray profilesOf(const SimRig& rig) {
    QJsonArray profiles;
    for (const SimProfile& p : rig.state().profiles) {
        QJsonArray curve;
        // Unset curve slots are skipped, so a curve may list fewer points than the profile holds.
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

} // namespace

QJsonObject describeRig(const SimPeripheral& device) {
    const SimRig& rig = device.rig();
    QJsonArray frames;
    // Each received frame becomes a lowercase hex string.
    for (const QByteArray& frame : rig.frames())
        frames.append(QString::fromLatin1(frame.toHex()));
    QJsonArray arrivals;
    // Times are stored as JSON numbers (doubles), which are exact for whole microseconds up to
    // 2^53.
    for (qint64 us : rig.frameArrivalsUs())
        arrivals.append(static_cast<double>(us));
    return QJsonObject{
        {QStringLiteral("deviceId"), device.id()},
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

void applyRigSettings(SimPeripheral& device, const QJsonObject& settings) {
    SimRig& rig = device.rig();
    // Absent and null are both skipped; false, 0 and "" count as given and are applied.
    const auto given = [&settings](const char* key) {
        const QJsonValue value = settings.value(QLatin1String(key));
        return !value.isNull() && !value.isUndefined();
    };
    const auto value = [&settings](const char* key) { return settings.value(QLatin1String(key)); };
    if (given("battery"))
        rig.setBattery(value("battery").toDouble());
    if (given("charging"))
        rig.setCharging(value("charging").toBool());
    if (given("firmware"))
        rig.setFirmware(value("firmware").toString());
    if (given("name"))
        rig.setName(value("name").toString());
    if (given("silent"))
        rig.setSilent(value("silent").toBool());
    if (given("refuseWrites"))
        device.setRefuseWrites(value("refuseWrites").toBool());
    if (given("writeDelayMs"))
        device.setWriteDelayMs(static_cast<qint64>(value("writeDelayMs").toDouble()));
    if (given("refuseConnects"))
        device.setRefuseConnects(value("refuseConnects").toBool());
    // Applied last; false ends any link through setInRange.
    if (given("inRange"))
        device.setInRange(value("inRange").toBool());
}

std::optional<qint64> sendStatusNow(SimPeripheral& device, std::optional<double> temperatureF) {
    SimRig& rig = device.rig();
    // A rig that is not reporting sends nothing and keeps its temperature.
    if (!rig.isReporting())
        return std::nullopt;
    // The new temperature is set before the report, so the report carries it.
    if (temperatureF)
        rig.mutableState().temperatureF = *temperatureF;
    // The time is taken just before the report is sent.
    const qint64 sentAtUs = wallClockUs();
    rig.sendStatusNow();
    return sentAtUs;
}

} // namespace vorpin::sim
