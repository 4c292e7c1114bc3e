#pragma once

#include "profiles/TemperatureUnits.h"
#include "rig/RigLimits.h"
#include "rig/RigState.h"

#include <QJsonObject>

namespace vorpin::rig {

// The effective mode of the active profile: its reported mode, else the session's heat mode.
int effectiveMode(const RigState& state);
// Quick adjust (session nudges and the rig's display unit) on the linked rig's firmware.
bool quickAdjustAvailable(const RigState& state);
bool canAddTime(const RigState& state);
bool canNudge(const RigState& state, int direction);
// The target stepper is hidden while heating on firmware without quick adjust, and while not
// heating when the profile runs a custom curve.
bool stepperHidden(const RigState& state);
// The battery level's colour: green while charging or above a third, orange down to 16 %, red.
QString batteryColor(const RigState& state);

// What the control screen shows and allows, in the screen's unit, so that the page only draws
// it: {unit, temperature, target (null while 0), targetRange, offsetText (null when none),
// quickAdjust, quickAdjustSession, canNudgeUp, canNudgeDown, stepperHidden, canAddTime,
// effectiveMode, custom, holdDuration, modesLocked, holdTimeLocked, raiseLabel, lowerLabel,
// addTimeLabel, batteryColor}.
QJsonObject controlDecisionsJson(const RigState& state, profiles::TemperatureUnit unit, int holdDuration);

// A whole-°F temperature in the screen's unit (half degrees in °C).
double inScreenUnit(int fahrenheit, profiles::TemperatureUnit unit);
// "+10°F", "−3°C": a session offset in the screen's unit.
QString offsetText(int offsetF, profiles::TemperatureUnit unit);

} // namespace vorpin::rig
