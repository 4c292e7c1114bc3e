/*
 * Wires the rig's page commands to RigControls, the control screen model and the loading overlay,
 * and publishes their JSON snapshots as events. Each handler reads its named arguments from the
 * QJsonObject the registry passes, converts them, calls the model and wraps the outcome in a
 * CommandResult. The publish functions attach change observers that send each object's whole
 * toJson() rather than a difference. All lambdas capture the models by reference, so the models
 * must outlive the registry and every observer.
 */
#include "page/RigControlsCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "profiles/Rounding.h"
#include "rig/ControlScreenModel.h"
#include "rig/FirmwareVersion.h"
#include "rig/LightModes.h"
#include "rig/LoadingOverlay.h"
#include "rig/RigControls.h"
#include "rig/RigFacade.h"
#include "rig/RigLimits.h"

namespace vorpin::page {

using rig::RigControls;

namespace {

// Refuses any device type but the two known ones before touching the controller, so a bad argument
// never starts a connection. After connect finishes it answers the connected flag from the rig's
// state, so a connect that ends without a link answers ok(false), not a failure.
QCoro::Task<CommandResult> connectAndAnswer(RigControls& controls, QString deviceType) {
    if (deviceType != rig::SWITCH2 && deviceType != rig::SWITCH_GO)
        co_return CommandResult::fail(
            QStringLiteral("rig_connect: argument \"deviceType\" must be \"switch2\" or \"switchgo\""));
    co_await controls.connect(deviceType);
    co_return CommandResult::ok(controls.rig().getState().connected);
}

// rig_set_brightness: kept at 0 while Advanced stealth is on, as automation's set_brightness.
QCoro::Task<CommandResult> setBrightness(RigControls& controls, int percent) {
    // The check runs before any write, so while Advanced stealth is on the rig is not asked to
    // change and the caller gets the BRIGHTNESS_LOCKED text.
    if (controls.advancedStealth())
        co_return CommandResult::fail(QStringLiteral("rig_set_brightness: %1").arg(rig::BRIGHTNESS_LOCKED));
    co_return CommandResult::ok(co_await controls.setBrightness(percent));
}

// The settings the screens read by name; everything else is refused.
CommandResult readSetting(const RigControls& controls, const QString& key) {
    // Keys match exactly and case-sensitively: "AutoConnect" falls through to the failure, which
    // quotes the key it got.
    if (key == QLatin1String("autoConnect"))
        return CommandResult::ok(controls.autoConnectEnabled());
    if (key == QLatin1String("advancedStealth"))
        return CommandResult::ok(controls.advancedStealth());
    return CommandResult::fail(QStringLiteral("settings_get: unknown setting \"%1\"").arg(key));
}

} // namespace

void registerRigControlsCommands(CommandRegistry& registry, RigControls& controls) {
    // A missing or non-string deviceType reads as an empty string, which connectAndAnswer then
    // refuses.
    registry.add(QStringLiteral("rig_connect"), {arg(QStringLiteral("deviceType"), ArgType::String)},
                 [&controls](const QJsonObject& a) {
                     return connectAndAnswer(controls, a.value(QStringLiteral("deviceType")).toString());
                 });
    // Unlike percent below, temp carries no range in its argument spec, so any number reaches
    // setTemperature once it is turned into an int.
    registry.add(QStringLiteral("rig_set_temperature"), {arg(QStringLiteral("temp"), ArgType::Number)},
                 [&controls](const QJsonObject& a) {
                     return answer(
                         controls.setTemperature(profiles::toIntSaturated(a.value(QStringLiteral("temp")).toDouble())));
                 });
    // Percent carries a 0 to MAX_BRIGHTNESS range in its argument spec, and is then turned into an
    // int the same way as temp.
    registry.add(QStringLiteral("rig_set_brightness"),
                 {arg(QStringLiteral("percent"), ArgType::Number).from(0, rig::MAX_BRIGHTNESS)},
                 [&controls](const QJsonObject& a) {
                     return setBrightness(controls,
                                          profiles::toIntSaturated(a.value(QStringLiteral("percent")).toDouble()));
                 });
    registry.add(QStringLiteral("rig_press_fire"), {},
                 [&controls](const QJsonObject&) { return answer(controls.pressFire()); });
    // Synchronous; it answers null, not the new state, which rig_controls_state reads back.
    registry.addSync(QStringLiteral("rig_clear_error"), {}, [&controls](const QJsonObject&) {
        controls.clearError();
        return CommandResult::ok(QJsonValue::Null);
    });
    registry.addSync(QStringLiteral("rig_controls_state"), {},
                     [&controls](const QJsonObject&) { return CommandResult::ok(controls.toJson()); });
    registry.addSync(QStringLiteral("rig_light_modes"), {}, [&controls](const QJsonObject&) {
        // The list depends on the firmware date taken from linkFirmware in the current state, so
        // the same command can answer differently once a rig with other firmware is linked.
        return CommandResult::ok(rig::lightModesJson(rig::firmwareDate(controls.rig().getState().linkFirmware)));
    });
    registry.addSync(
        QStringLiteral("settings_get"), {arg(QStringLiteral("key"), ArgType::String)},
        [&controls](const QJsonObject& a) { return readSetting(controls, a.value(QStringLiteral("key")).toString()); });
}

// Lists the two known device types in a fixed order, SWITCH2 first, each as {deviceType, name}
// with the name from rig::modelName.
QJsonArray models() {
    QJsonArray list;
    for (const QString& type : {rig::SWITCH2, rig::SWITCH_GO})
        list.append(QJsonObject{{QStringLiteral("deviceType"), type}, {QStringLiteral("name"), rig::modelName(type)}});
    return list;
}

// An unrecognised name answers a failure and leaves the screen's unit unchanged; only a recognised
// one reaches setUnit.
CommandResult screenUnit(rig::ControlScreenModel& screen, const QString& name) {
    const std::optional<profiles::TemperatureUnit> unit = profiles::temperatureUnitNamed(name);
    if (!unit)
        return CommandResult::fail(QStringLiteral("rig_set_screen_unit: argument \"unit\" must be \"F\" or \"C\""));
    screen.setUnit(*unit);
    return CommandResult::ok(QJsonValue::Null);
}

void registerControlScreenCommands(CommandRegistry& registry, rig::ControlScreenModel& screen) {
    const QString text = QStringLiteral("text");
    registry.addSync(QStringLiteral("rig_models"), {}, [](const QJsonObject&) { return CommandResult::ok(models()); });
    registry.addSync(QStringLiteral("rig_screen_state"), {},
                     [&screen](const QJsonObject&) { return CommandResult::ok(screen.toJson()); });
    registry.addSync(
        QStringLiteral("rig_set_screen_unit"), {arg(QStringLiteral("unit"), ArgType::String)},
        [&screen](const QJsonObject& a) { return screenUnit(screen, a.value(QStringLiteral("unit")).toString()); });
    registry.addSync(
        QStringLiteral("rig_set_target_text"), {arg(text, ArgType::String)}, [&screen, text](const QJsonObject& a) {
            // commitTargetText yields an optional number; the answer is {typed: number} when it
            // has one and {typed: null} otherwise, since a default QJsonValue is null.
            const std::optional<double> typed = screen.commitTargetText(a.value(text).toString());
            return CommandResult::ok(QJsonObject{{QStringLiteral("typed"), typed ? QJsonValue(*typed) : QJsonValue()}});
        });
    // The step value is passed on as a double, not turned into an int as temp and percent are.
    registry.add(QStringLiteral("rig_step_target"), {arg(QStringLiteral("value"), ArgType::Number)},
                 [&screen](const QJsonObject& a) {
                     return answer(screen.stepTarget(a.value(QStringLiteral("value")).toDouble()));
                 });
    registry.addSync(QStringLiteral("rig_commit_hold_text"), {arg(text, ArgType::String)},
                     [&screen, text](const QJsonObject& a) {
                         screen.commitHoldText(a.value(text).toString());
                         return CommandResult::ok(QJsonValue::Null);
                     });
}

// Each change of the screen sends its full toJson() under rig:screen, read at the moment of the
// change.
void publishControlScreen(rig::ControlScreenModel& screen, EventSink events) {
    screen.addChangeObserver(
        [&screen, events = std::move(events)] { events(QStringLiteral("rig:screen"), screen.toJson()); });
}

// The state command and the rig:loading event both come from the same toJson(), so a polled answer
// and a pushed event carry the same shape.
void registerLoadingOverlay(CommandRegistry& registry, rig::LoadingOverlay& overlay, EventSink events) {
    registry.addSync(QStringLiteral("rig_loading_state"), {},
                     [&overlay](const QJsonObject&) { return CommandResult::ok(overlay.toJson()); });
    overlay.addChangeObserver(
        [&overlay, events = std::move(events)] { events(QStringLiteral("rig:loading"), overlay.toJson()); });
}

// Every change notification from the controller sends its whole toJson() as rig:controls.
void publishRigControls(RigControls& controls, EventSink events) {
    controls.addChangeObserver(
        [&controls, events = std::move(events)] { events(QStringLiteral("rig:controls"), controls.toJson()); });
}

} // namespace vorpin::page
