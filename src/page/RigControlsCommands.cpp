#include "page/RigControlsCommands.h"

#include "bridge/CommandRegistry.h"
#include "profiles/Rounding.h"
#include "rig/FirmwareVersion.h"
#include "rig/LightModes.h"
#include "rig/RigControls.h"
#include "rig/RigFacade.h"

namespace vorpin::page {

using rig::RigControls;

namespace {

QCoro::Task<CommandResult> connectAndAnswer(RigControls& controls, QString deviceType) {
    if (deviceType != rig::SWITCH2 && deviceType != rig::SWITCH_GO)
        co_return CommandResult::fail(
            QStringLiteral("rig_connect: argument \"deviceType\" must be \"switch2\" or \"switchgo\""));
    co_await controls.connect(deviceType);
    co_return CommandResult::ok(controls.rig().getState().connected);
}

QCoro::Task<CommandResult> answer(QCoro::Task<bool> operation) {
    co_return CommandResult::ok(co_await operation);
}

// The settings the screens read by name; everything else is refused.
CommandResult readSetting(const RigControls& controls, const QString& key) {
    if (key == QLatin1String("autoConnect"))
        return CommandResult::ok(controls.autoConnectEnabled());
    if (key == QLatin1String("advancedStealth"))
        return CommandResult::ok(controls.advancedStealth());
    return CommandResult::fail(QStringLiteral("settings_get: unknown setting \"%1\"").arg(key));
}

} // namespace

void registerRigControlsCommands(CommandRegistry& registry, RigControls& controls) {
    registry.add(QStringLiteral("rig_connect"), {arg(QStringLiteral("deviceType"), ArgType::String)},
                 [&controls](const QJsonObject& a) {
                     return connectAndAnswer(controls, a.value(QStringLiteral("deviceType")).toString());
                 });
    registry.add(QStringLiteral("rig_set_temperature"), {arg(QStringLiteral("temp"), ArgType::Number)},
                 [&controls](const QJsonObject& a) {
                     return answer(
                         controls.setTemperature(profiles::toIntSaturated(a.value(QStringLiteral("temp")).toDouble())));
                 });
    registry.add(QStringLiteral("rig_press_fire"), {},
                 [&controls](const QJsonObject&) { return answer(controls.pressFire()); });
    registry.addSync(QStringLiteral("rig_clear_error"), {}, [&controls](const QJsonObject&) {
        controls.clearError();
        return CommandResult::ok(QJsonValue::Null);
    });
    registry.addSync(QStringLiteral("rig_controls_state"), {},
                     [&controls](const QJsonObject&) { return CommandResult::ok(controls.toJson()); });
    registry.addSync(QStringLiteral("rig_has_quick_adjust"), {}, [&controls](const QJsonObject&) {
        return CommandResult::ok(rig::hasQuickAdjust(rig::firmwareDate(controls.rig().getState().linkFirmware)));
    });
    registry.addSync(QStringLiteral("rig_light_modes"), {}, [&controls](const QJsonObject&) {
        return CommandResult::ok(rig::lightModesJson(rig::firmwareDate(controls.rig().getState().linkFirmware)));
    });
    registry.addSync(
        QStringLiteral("settings_get"), {arg(QStringLiteral("key"), ArgType::String)},
        [&controls](const QJsonObject& a) { return readSetting(controls, a.value(QStringLiteral("key")).toString()); });
}

void publishRigControls(RigControls& controls, EventSink events) {
    controls.addChangeObserver(
        [&controls, events = std::move(events)] { events(QStringLiteral("rig:controls"), controls.toJson()); });
}

} // namespace vorpin::page
