/*
 * Turns a named automation command with JSON arguments into calls on the rig facade, refusing it
 * when the rig's recorded state or the context forbids it. executeCommand reads the rig state once
 * and runs the checks shared by every action. It then looks the action up in a static name table
 * and awaits the matching coroutine, which checks its own arguments and refuses by throwing
 * CommandRefusal. start and stop return true when the rig is already in the asked state; every
 * other action returns false or throws. The executor records a true result as "already" in the
 * snapshot it answers with.
 */
#include "automation/CommandExecutor.h"

#include "automation/CommandRefusal.h"
#include "automation/CommandSet.h"
#include "profiles/HeatModes.h"
#include "profiles/HoldDurations.h"
#include "rig/ControlDecisions.h"
#include "rig/FirmwareVersion.h"
#include "rig/LightModes.h"
#include "rig/RigControls.h"
#include "rig/RigFacade.h"

#include <QJsonObject>

#include <cstdlib>

namespace vorpin::automation {
namespace {

using rig::RigState;

// Used whenever a per-profile facade call reports failure by returning false.
const QString RIG_DIDNT_TAKE_IT = QStringLiteral("The rig didn't take it.");

// Throwing ends the surrounding coroutine at once, so nothing after a failed check runs, and the
// refusal reaches whoever awaits executeCommand.
void refuseIf(bool condition, const QString& text) {
    if (condition)
        throw CommandRefusal(text);
}

// The profile a command acts on: absent or null means the active one.
struct TargetProfile {
    // Profile number the command writes to.
    int number;
    // True when number equals the rig's current profile, so the change goes through the
    // live-setting call rather than the per-profile one.
    bool active;
};

// Example with state.profile 3: no "profile" key gives {3, true}, {"profile": 3} gives {3, true},
// and {"profile": 2} gives {2, false}. A value that is not a whole number in the profile range
// throws through wholeNumber.
TargetProfile targetProfile(const QJsonObject& args, const RigState& state) {
    const QJsonValue given = args.value(QStringLiteral("profile"));
    if (given.isUndefined() || given.isNull())
        return {state.profile, true};
    // Naming the active profile explicitly behaves the same as leaving it out, because active
    // compares with state.profile.
    const int n = wholeNumber(given, profiles::FIRST_PROFILE, profiles::LAST_PROFILE, QStringLiteral("profile"));
    return {n, n == state.profile};
}

// Only a JSON boolean passes; 1, "true" or a missing key are refused rather than converted.
bool enabledArgument(const QJsonObject& args) {
    const QJsonValue enabled = args.value(QStringLiteral("enabled"));
    refuseIf(!enabled.isBool(), QStringLiteral("enabled must be true or false"));
    return enabled.toBool();
}

// Runs before the action name is looked up, so an unknown action sent to a disconnected rig is
// answered "No rig connected." The order of the checks decides which message a caller sees when
// several apply.
void checkCommon(const QString& action, const RigState& state, const AutomationContext& context) {
    refuseIf(!state.connected, QStringLiteral("No rig connected."));
    // Both state.a9ReceivedCount and state.profile must be at least 1 before any command,
    // including start and stop, may run.
    refuseIf(state.a9ReceivedCount < 1 || state.profile < 1, QStringLiteral("The rig is still connecting."));
    refuseIf(context.cleaning(), QStringLiteral("Cleaning assist is running."));
    // Only the names in LOCKED_WHILE_FIRING are refused during heating; start, stop, add_time,
    // quick_adjust and the light, brightness, stealth, haptic and auto-off actions still pass.
    refuseIf(state.heating && LOCKED_WHILE_FIRING.contains(action),
             QStringLiteral("The rig is firing. Temps, modes, curves, hold time and profile are locked until the "
                            "session ends."));
}

// Each action answers whether it found nothing to do ("already").
using Args = QJsonObject;

// The stealth setting decides which facade call starts the session; an already heating rig gets no
// call and reports "already".
QCoro::Task<bool> start(const Args&, const RigState& state, const AutomationContext& context) {
    if (state.heating)
        co_return true;
    if (context.stealth())
        co_await context.rig.stealthFire();
    else
        co_await context.rig.startHeat();
    co_return false;
}

// Mirrors start: a rig that is not heating gets no call and reports "already".
QCoro::Task<bool> stop(const Args&, const RigState& state, const AutomationContext& context) {
    if (!state.heating)
        co_return true;
    co_await context.rig.stopHeat();
    co_return false;
}

// Refusals come in order: not heating, then the session's extension limit, then a countdown still
// above rig::ADD_TIME_MAX_COUNTDOWN.
QCoro::Task<bool> addTime(const Args&, const RigState& state, const AutomationContext& context) {
    refuseIf(!state.heating, QStringLiteral("Not heating."));
    refuseIf(state.sessionMaxReached || state.sessionExtend >= state.maxExtensions,
             QStringLiteral("This session is already at the most time the rig allows."));
    refuseIf(state.countdown > rig::ADD_TIME_MAX_COUNTDOWN,
             QStringLiteral("+%1 is available once %2 seconds or less are left.")
                 .arg(rig::EXTENSION_SECS)
                 .arg(rig::ADD_TIME_MAX_COUNTDOWN));
    co_await context.rig.addTime();
    co_return false;
}

QCoro::Task<bool> quickAdjust(const Args& args, const RigState& state, const AutomationContext& context) {
    // A missing or non-string direction reads as an empty text and is refused by the next check.
    const QString direction = args.value(QStringLiteral("direction")).toString();
    refuseIf(direction != QStringLiteral("up") && direction != QStringLiteral("down"),
             QStringLiteral("direction must be \"up\" or \"down\""));
    refuseIf(!state.heating, QStringLiteral("Not heating. Quick adjust only works mid-session; use set_temperature "
                                            "otherwise."));
    refuseIf(!rig::hasQuickAdjust(rig::firmwareDate(state.linkFirmware)),
             QStringLiteral("This rig's firmware doesn't have quick adjust. Update it in the Dr. Dabber app."));
    refuseIf(state.holdActive, QStringLiteral("Quick adjust is off while hold is on."));
    // Up adds one step of rig::NUDGE_STEP_F to the offset, down subtracts one.
    const int step = direction == QStringLiteral("up") ? 1 : -1;
    // The limit is checked on the offset after the step, so at +MAX_OFFSET_F a step down passes
    // while another step up is refused.
    refuseIf(std::abs(state.tempOffset + step * rig::NUDGE_STEP_F) > rig::MAX_OFFSET_F,
             QStringLiteral("This session is already %1%2°F, the most the rig allows.")
                 .arg(step > 0 ? QStringLiteral("+") : QStringLiteral("-"))
                 .arg(rig::MAX_OFFSET_F));
    // The await sits inside the check, so the refusal is thrown only after the rig has answered
    // false.
    refuseIf(!co_await context.rig.nudgeTemp(step), RIG_DIDNT_TAKE_IT);
    co_return false;
}

// The profile argument is required here, unlike the optional one handled by targetProfile.
// Choosing the current profile makes no call and still answers without "already".
QCoro::Task<bool> setProfile(const Args& args, const RigState& state, const AutomationContext& context) {
    const int profile = wholeNumber(args.value(QStringLiteral("profile")), profiles::FIRST_PROFILE,
                                    profiles::LAST_PROFILE, QStringLiteral("profile"));
    if (profile != state.profile)
        co_await context.rig.setProfile(profile);
    co_return false;
}

// The range is checked before the target, so a bad temperature is reported even for a profile on
// Custom.
QCoro::Task<bool> setTemperature(const Args& args, const RigState& state, const AutomationContext& context) {
    const int temp = wholeNumber(args.value(QStringLiteral("temp")), profiles::TARGET_MIN_F, profiles::TARGET_MAX_F,
                                 QStringLiteral("temp"));
    const TargetProfile target = targetProfile(args, state);
    // For the active profile the live heat mode decides; for any other profile it is the mode
    // recorded in state.profileModes for that number.
    if (target.active) {
        refuseIf(state.heatMode == profiles::MODE_CUSTOM,
                 QStringLiteral("This profile is on Custom, where the curve sets the temperature."));
        co_await context.rig.setTemperature(temp);
        co_return false;
    }
    refuseIf(state.profileModes.value(target.number) == profiles::MODE_CUSTOM,
             QStringLiteral("Profile %1 is on Custom, where the curve sets the temperature.").arg(target.number));
    refuseIf(!co_await context.rig.setProfileTemperature(target.number, temp), RIG_DIDNT_TAKE_IT);
    co_return false;
}

// The mode is checked first, so an unknown mode is reported even while hold is on.
QCoro::Task<bool> setMode(const Args& args, const RigState& state, const AutomationContext& context) {
    const int code = modeCodeArgument(args.value(QStringLiteral("mode")));
    // Applies to every target profile, not just the active one.
    refuseIf(state.holdActive, QStringLiteral("Modes are locked while hold is on."));
    const TargetProfile target = targetProfile(args, state);
    if (target.active)
        co_await context.rig.setHeatMode(code);
    else
        refuseIf(!co_await context.rig.setProfileMode(target.number, code), RIG_DIDNT_TAKE_IT);
    co_return false;
}

// Unlike the other profile actions, this one always goes through the per-profile call, even for
// the active profile.
QCoro::Task<bool> setHoldTime(const Args& args, const RigState& state, const AutomationContext& context) {
    const int seconds = wholeNumber(args.value(QStringLiteral("seconds")), profiles::MIN_HOLD_DURATION,
                                    profiles::MAX_HOLD_TIME_SECS, QStringLiteral("seconds"));
    refuseIf(state.holdActive, QStringLiteral("Hold time is locked while hold is on."));
    const TargetProfile target = targetProfile(args, state);
    // The interface's value is updated before the rig is asked, so it keeps the new seconds even
    // when the rig answers false and RIG_DIDNT_TAKE_IT is thrown.
    context.updateHoldDuration(target.number, seconds);
    refuseIf(!co_await context.rig.setHoldTime(seconds, target.number), RIG_DIDNT_TAKE_IT);
    co_return false;
}

QCoro::Task<bool> setCurve(const Args& args, const RigState& state, const AutomationContext& context) {
    // checkCurve throws on the first problem, before the hold check runs.
    const profiles::Curve points = checkCurve(args.value(QStringLiteral("points")));
    refuseIf(state.holdActive, QStringLiteral("The curve is locked while hold is on."));
    const TargetProfile target = targetProfile(args, state);
    if (target.active)
        co_await context.rig.setCustomCurve(points);
    else
        refuseIf(!co_await context.rig.setProfileCustomCurve(target.number, points), RIG_DIDNT_TAKE_IT);
    co_return false;
}

// Walks rig::LIGHT_MODES in order, skipping entries this firmware date lacks; the first entry
// matching by numeric value or by reduced name wins. The names list reaches the refusal only when
// nothing matched, so by then it holds every available entry. The result refers to an entry of the
// table itself.
const rig::LightMode& lightModeArgument(const QJsonValue& mode, const RigState& state) {
    const auto date = rig::firmwareDate(state.linkFirmware);
    QStringList names;
    for (const rig::LightMode& entry : rig::LIGHT_MODES) {
        if (!rig::isLightModeAvailable(entry, date))
            continue;
        // A string holding digits never matches by value; only a JSON number does.
        const bool byValue = mode.isDouble() && mode.toDouble() == entry.value;
        const bool byName = mode.isString() && reduceName(entry.name) == reduceName(mode.toString());
        if (byValue || byName)
            return entry;
        names.append(entry.name);
    }
    throw CommandRefusal(QStringLiteral("Unknown light mode for this rig. Try: ") + names.join(QStringLiteral(", ")));
}

QCoro::Task<bool> setLightMode(const Args& args, const RigState& state, const AutomationContext& context) {
    const rig::LightMode& entry = lightModeArgument(args.value(QStringLiteral("mode")), state);
    co_await context.rig.setLightMode(entry.value);
    co_return false;
}

// The range is checked before the stealth lock, so an out-of-range value gets the range message
// even in stealth.
QCoro::Task<bool> setBrightness(const Args& args, const RigState&, const AutomationContext& context) {
    const int value = wholeNumber(args.value(QStringLiteral("value")), 0, rig::MAX_BRIGHTNESS, QStringLiteral("value"));
    refuseIf(context.stealth(), rig::BRIGHTNESS_LOCKED);
    co_await context.rig.setBrightness(value);
    co_return false;
}

// Changes only the application's setting through the context, with no rig call; the snapshot taken
// afterwards reads the new value.
QCoro::Task<bool> setStealth(const Args& args, const RigState&, const AutomationContext& context) {
    context.setStealth(enabledArgument(args));
    co_return false;
}

QCoro::Task<bool> setHaptic(const Args& args, const RigState&, const AutomationContext& context) {
    co_await context.rig.setHaptic(enabledArgument(args));
    co_return false;
}

QCoro::Task<bool> setAutoOff(const Args& args, const RigState&, const AutomationContext& context) {
    const int minutes = wholeNumber(args.value(QStringLiteral("minutes")), 0, rig::MAX_AUTO_SHUT_OFF_MINUTES,
                                    QStringLiteral("minutes"));
    co_await context.rig.setAutoShutOff(minutes);
    co_return false;
}

using Action = QCoro::Task<bool> (*)(const Args&, const RigState&, const AutomationContext&);

// The table is built once, on the first call; an unknown name yields nullptr, which executeCommand
// turns into a refusal.
Action findAction(const QString& name) {
    static const QHash<QString, Action> actions{
        {QStringLiteral("start"), start},
        {QStringLiteral("stop"), stop},
        {QStringLiteral("add_time"), addTime},
        {QStringLiteral("quick_adjust"), quickAdjust},
        {QStringLiteral("set_profile"), setProfile},
        {QStringLiteral("set_temperature"), setTemperature},
        {QStringLiteral("set_mode"), setMode},
        {QStringLiteral("set_hold_time"), setHoldTime},
        {QStringLiteral("set_curve"), setCurve},
        {QStringLiteral("set_light_mode"), setLightMode},
        {QStringLiteral("set_brightness"), setBrightness},
        {QStringLiteral("set_stealth"), setStealth},
        {QStringLiteral("set_haptic"), setHaptic},
        {QStringLiteral("set_auto_off"), setAutoOff},
    };
    return actions.value(name, nullptr);
}

} // namespace

RigStateSnapshot AutomationContext::snapshot() const {
    // Reads the rig state afresh, not the copy the checks used, so the answer shows the state
    // after the action.
    return snapshots->get(rig.getState(), stealth(), holdDurations(), profileNames());
}

// Parameters taken by value are copied into the coroutine frame and so outlive the caller across
// suspensions. A non-object args becomes an empty object, so every argument then reads as
// undefined.
QCoro::Task<QJsonObject> executeCommand(QString action, QJsonValue args, const AutomationContext& context) {
    const Args argsObject = args.toObject();
    // Actions suspend while the rig answers; they all judge by this copy, not by state that
    // changes while they wait.
    const RigState state = context.rig.getState(); // checks use the state at the start
    checkCommon(action, state, context);
    const Action run = findAction(action);
    refuseIf(!run, QStringLiteral("Unknown action \"%1\".").arg(action));
    const bool already = co_await run(argsObject, state, context);
    RigStateSnapshot snapshot = context.snapshot();
    if (already)
        snapshot.insert(QStringLiteral("already"), true);
    co_return snapshot;
}

} // namespace vorpin::automation
