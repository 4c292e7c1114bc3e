/*
 * Derives what the control screen may show and do from one RigState snapshot. Small predicates
 * decide quick adjust, nudging, adding time and the stepper, and unit helpers convert °F for
 * display. controlDecisionsJson gathers all of these into one JSON object. Each function reads
 * only its arguments, so the same state, unit and hold duration always give the same object.
 */
#include "rig/ControlDecisions.h"

#include "profiles/HeatModes.h"
#include "rig/FirmwareVersion.h"
#include "rig/RigEncoding.h"

#include <QJsonArray>

#include <cmath>

namespace vorpin::rig {

using profiles::TemperatureUnit;

int effectiveMode(const RigState& state) {
    // A profile with no entry in profileModes falls back to heatMode.
    return state.profileModes.value(state.profile, state.heatMode);
}

bool quickAdjustAvailable(const RigState& state) {
    // Needs a live connection and a readable firmware date at or after the quick adjust date; an
    // unknown or malformed firmware text counts as without quick adjust.
    return state.connected && hasQuickAdjust(firmwareDate(state.linkFirmware));
}

bool canAddTime(const RigState& state) {
    // Adding time needs a running session, a countdown no higher than ADD_TIME_MAX_COUNTDOWN,
    // extensions used below maxExtensions, and no reported session maximum.
    return state.heating && state.countdown <= ADD_TIME_MAX_COUNTDOWN && state.sessionExtend < state.maxExtensions &&
           !state.sessionMaxReached;
}

bool canNudge(const RigState& state, int direction) {
    if (!state.heating || !quickAdjustAvailable(state) || state.holdActive)
        return false;
    // Direction only picks the side: a positive direction is allowed while the offset is below
    // +MAX_OFFSET_F, any other while it is above −MAX_OFFSET_F.
    return direction > 0 ? state.tempOffset < MAX_OFFSET_F : state.tempOffset > -MAX_OFFSET_F;
}

bool stepperHidden(const RigState& state) {
    return state.heating ? !quickAdjustAvailable(state) : effectiveMode(state) == profiles::MODE_CUSTOM;
}

QString batteryColor(const RigState& state) {
    constexpr int LOW_PERCENT = 15;
    constexpr int MIDDLE_PERCENT = 33;
    // Charging wins over the level; the bounds are strict, so 33 % already takes the middle colour
    // and 15 % the lowest.
    if (state.charging || state.battery > MIDDLE_PERCENT)
        return QStringLiteral("#22c55e");
    return state.battery > LOW_PERCENT ? QStringLiteral("#f97316") : QStringLiteral("#f87171");
}

double inScreenUnit(int fahrenheit, TemperatureUnit unit) {
    return unit == TemperatureUnit::Celsius ? profiles::fahrenheitToHalfCelsius(fahrenheit) : fahrenheit;
}

QString offsetText(int offsetF, TemperatureUnit unit) {
    // The offset goes through the delta conversion instead of inScreenUnit's, since it is a
    // difference between temperatures.
    const double shown = unit == TemperatureUnit::Celsius ? profiles::fahrenheitDeltaToHalfCelsius(offsetF) : offsetF;
    // The sign comes from offsetF and the size from abs(shown); an offset of 0 would get the minus
    // sign, but controlDecisionsJson asks only for non-zero offsets.
    return QStringLiteral("%1%2°%3")
        .arg(offsetF > 0 ? QStringLiteral("+") : QStringLiteral("\u2212"))
        .arg(std::abs(shown))
        .arg(unit == TemperatureUnit::Celsius ? QLatin1Char('C') : QLatin1Char('F'));
}

namespace {

// The stepper buttons nudge the session while one runs on a rig with quick adjust, else the target.
QString stepLabel(bool session, int direction) {
    const QString verb = direction > 0 ? QStringLiteral("Raise") : QStringLiteral("Lower");
    return session ? QStringLiteral("%1 this session %2°F").arg(verb).arg(NUDGE_STEP_F)
                   : QStringLiteral("%1 target").arg(verb);
}

// Returned as a two-element [min, max] array, from profiles in °C and from TARGET_MIN_F and
// TARGET_MAX_F in °F.
QJsonArray targetRange(TemperatureUnit unit) {
    if (unit == TemperatureUnit::Celsius)
        return {profiles::celsiusStepperMin(), profiles::celsiusStepperMax()};
    return {profiles::TARGET_MIN_F, profiles::TARGET_MAX_F};
}

} // namespace

QJsonObject controlDecisionsJson(const RigState& state, TemperatureUnit unit, int holdDuration) {
    const bool quickAdjust = quickAdjustAvailable(state);
    // The stepper acts on the running session only while heating on quick-adjust firmware; this
    // choice drives offsetText and both step labels.
    const bool session = state.heating && quickAdjust;
    const int mode = effectiveMode(state);
    // Null unless a quick-adjust session runs with a non-zero offset.
    const QJsonValue offset =
        session && state.tempOffset != 0 ? QJsonValue(offsetText(state.tempOffset, unit)) : QJsonValue();
    // target is null while targetTemp is 0; holdTimeLocked also locks while disconnected, whereas
    // modesLocked depends on hold alone.
    return {
        {QStringLiteral("unit"), unit == TemperatureUnit::Celsius ? QStringLiteral("C") : QStringLiteral("F")},
        {QStringLiteral("temperature"), inScreenUnit(state.temperature, unit)},
        {QStringLiteral("target"),
         state.targetTemp == 0 ? QJsonValue() : QJsonValue(inScreenUnit(state.targetTemp, unit))},
        {QStringLiteral("targetRange"), targetRange(unit)},
        {QStringLiteral("offsetText"), offset},
        {QStringLiteral("quickAdjust"), quickAdjust},
        {QStringLiteral("quickAdjustSession"), session},
        {QStringLiteral("canNudgeUp"), canNudge(state, 1)},
        {QStringLiteral("canNudgeDown"), canNudge(state, -1)},
        {QStringLiteral("stepperHidden"), stepperHidden(state)},
        {QStringLiteral("canAddTime"), canAddTime(state)},
        {QStringLiteral("effectiveMode"), mode},
        {QStringLiteral("custom"), mode == profiles::MODE_CUSTOM},
        {QStringLiteral("holdDuration"), holdDuration},
        {QStringLiteral("modesLocked"), state.holdActive},
        {QStringLiteral("holdTimeLocked"), !state.connected || state.holdActive},
        {QStringLiteral("raiseLabel"), stepLabel(session, 1)},
        {QStringLiteral("lowerLabel"), stepLabel(session, -1)},
        {QStringLiteral("addTimeLabel"), QStringLiteral("+%1").arg(EXTENSION_SECS)},
        {QStringLiteral("batteryColor"), batteryColor(state)},
    };
}

} // namespace vorpin::rig
