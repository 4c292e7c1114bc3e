/*
 * Turns a rig state, the stealth flag, the interface's hold durations and the profile names into
 * the JSON object automation readers get. buildSnapshot fills the top-level fields and one entry
 * per profile number from FIRST_PROFILE to LAST_PROFILE, each built by profileEntry from the
 * helpers above it. A field with no known value comes out as JSON null rather than being left out,
 * so each key is always present. SnapshotCache::get compares the stored inputs with the new ones
 * and calls buildSnapshot only when they differ.
 */
#include "automation/RigStateSnapshot.h"

#include "automation/CommandSet.h"
#include "profiles/HeatModes.h"
#include "rig/ControlDecisions.h"
#include "rig/FirmwareVersion.h"
#include "rig/LightModes.h"

#include <QJsonArray>

namespace vorpin::automation {
namespace {

// An absent text becomes JSON null, so the key still appears in the object.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A profile missing from the map gives null, not zero.
QJsonValue mapValue(const QMap<int, int>& map, int key) {
    const auto it = map.constFind(key);
    return it == map.constEnd() ? QJsonValue(QJsonValue::Null) : QJsonValue(*it);
}

// Only the two known device types get a display name; any other type, or none, gives null.
QJsonValue rigName(const std::optional<QString>& deviceType) {
    if (deviceType == QStringLiteral("switch2"))
        return QStringLiteral("Switch 2");
    if (deviceType == QStringLiteral("switchgo"))
        return QStringLiteral("Switch Go");
    return QJsonValue::Null;
}

// Only a profile in custom mode carries a curve: an array of {temp, time} objects in the stored
// point order. Every other mode gives null.
QJsonValue curveOf(const rig::RigState& state, int profile) {
    if (state.profileModes.value(profile) != profiles::MODE_CUSTOM)
        return QJsonValue::Null;
    QJsonArray points;
    for (const profiles::CurvePoint& point : state.profileCustomCurves.value(profile))
        points.append(QJsonObject{{QStringLiteral("temp"), point.tempF}, {QStringLiteral("time"), point.timeSecs}});
    return points;
}

QJsonObject profileEntry(const rig::RigState& state, int n, const QMap<int, int>& holdDurations,
                         const std::optional<QStringList>& profileNames) {
    // Profiles are numbered from 1 and the list is indexed from 0, hence n - 1; size() >= n guards
    // a short list (n = 5 needs at least five names). An empty name counts as none.
    const QJsonValue name = profileNames && profileNames->size() >= n && !profileNames->at(n - 1).isEmpty()
                                ? QJsonValue(profileNames->at(n - 1))
                                : QJsonValue(QJsonValue::Null);
    // A profile with no mode, or with a code modeKeyOfCode has no key for, gives null.
    const auto mode = state.profileModes.contains(n) ? modeKeyOfCode(state.profileModes.value(n)) : std::nullopt;
    // The interface's own hold duration wins over the rig's: holdDurations {3: 45} makes profile 3
    // show 45 whatever profileHoldTimes says.
    const QJsonValue holdTime =
        holdDurations.contains(n) ? QJsonValue(holdDurations.value(n)) : mapValue(state.profileHoldTimes, n);
    return {{QStringLiteral("name"), name},
            {QStringLiteral("temp"), mapValue(state.profileTemps, n)},
            {QStringLiteral("mode"), orNull(mode)},
            {QStringLiteral("hold_time"), holdTime},
            {QStringLiteral("curve"), curveOf(state, n)}};
}

} // namespace

RigStateSnapshot buildSnapshot(const rig::RigState& state, bool stealth, const QMap<int, int>& holdDurations,
                               const std::optional<QStringList>& profileNames) {
    const bool canAddTime = rig::canAddTime(state);
    // temp_offset is null when the link firmware's date lacks quick adjust. Otherwise it is the
    // rig's offset while heating and 0 when idle, the same way countdown is.
    const QJsonValue tempOffset = rig::hasQuickAdjust(rig::firmwareDate(state.linkFirmware))
                                      ? QJsonValue(state.heating ? state.tempOffset : 0)
                                      : QJsonValue(QJsonValue::Null);
    // An unknown light mode value gives a null pointer and so a null light_mode.
    const rig::LightMode* light = rig::lightModeByValue(state.lightMode);
    QJsonObject profiles;
    // Profile keys are the numbers as text ("1" to the last profile), since JSON object keys are
    // strings.
    for (int n = profiles::FIRST_PROFILE; n <= profiles::LAST_PROFILE; ++n)
        profiles.insert(QString::number(n), profileEntry(state, n, holdDurations, profileNames));
    // brightness is null in stealth whatever the rig reports, while stealth itself is still
    // published.
    return {{QStringLiteral("connected"), state.connected},
            {QStringLiteral("rig"), rigName(state.deviceType)},
            {QStringLiteral("temperature"), state.temperature},
            {QStringLiteral("target_temp"), state.targetTemp},
            {QStringLiteral("heating"), state.heating},
            {QStringLiteral("countdown"), state.heating ? state.countdown : 0},
            {QStringLiteral("can_add_time"), canAddTime},
            {QStringLiteral("temp_offset"), tempOffset},
            {QStringLiteral("battery"), state.battery},
            {QStringLiteral("charging"), state.charging},
            {QStringLiteral("profile"), state.profile},
            {QStringLiteral("mode"), orNull(modeKeyOfCode(state.heatMode))},
            {QStringLiteral("profiles"), profiles},
            {QStringLiteral("light_mode"), light ? QJsonValue(light->name) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("brightness"), stealth ? QJsonValue(QJsonValue::Null) : QJsonValue(state.brightness)},
            {QStringLiteral("stealth"), stealth},
            {QStringLiteral("haptic"), state.haptic},
            {QStringLiteral("auto_off"), state.autoShutOff}};
}

RigStateSnapshot SnapshotCache::get(const rig::RigState& state, bool stealth, const QMap<int, int>& holdDurations,
                                    const std::optional<QStringList>& profileNames) {
    // Inputs holds its own copies of the state, maps and names, so the next call compares against
    // these values even if the caller's objects change.
    Inputs now{state, stealth, holdDurations, profileNames};
    // The defaulted == compares field by field. On the first call inputs_ is empty and never
    // equal, so the snapshot is built.
    if (inputs_ != now) {
        snapshot_ = buildSnapshot(state, stealth, holdDurations, profileNames);
        inputs_ = std::move(now);
    }
    // Returns the stored object, built on this call or on an earlier one with equal inputs.
    return snapshot_;
}

} // namespace vorpin::automation
