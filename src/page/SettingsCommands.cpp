/*
 * Binds the settings sheets, number boxes, device-name field and cleaning assist to page commands,
 * and ties stored settings and rig reports to the controller, the low-battery alert and the
 * cleaning assist. Both entry points copy the SettingsParts, a struct of four references, into
 * their lambdas, so the referenced objects must outlive every handler and observer. Each
 * settings_write answers the full settingsJson snapshot. connectSettings keeps small private state
 * inside its observers: the last settings seen, the last cleaning JSON sent and the last battery
 * reading.
 */
#include "page/SettingsCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "profiles/Rounding.h"
#include "rig/RigControls.h"
#include "rig/RigFacade.h"
#include "rig/RigFrames.h"
#include "rig/RigLimits.h"
#include "runtime/Spawn.h"
#include "settings/AppSettings.h"
#include "settings/CleaningAssist.h"
#include "settings/LowBatteryAlert.h"
#include "settings/NumberBox.h"

#include <QJsonArray>

namespace vorpin::page {

using namespace vorpin::settings;

namespace {

const QString NAME = QStringLiteral("name");

// Bounds of a numeric field as sent to the page under limits; limitJson adds a digit count derived
// from highest.
struct Limit {
    int lowest;
    int highest;
    int step;
};
constexpr Limit AUTO_OFF{0, rig::MAX_AUTO_SHUT_OFF_MINUTES, 1};
constexpr Limit BRIGHTNESS{0, rig::MAX_BRIGHTNESS, 1};
constexpr Limit WARN_AT{LOW_BATTERY_MIN, LOW_BATTERY_MAX, LOW_BATTERY_STEP};
constexpr int SAVED_SHOWN_MS = 2000;

QJsonObject limitJson(const Limit& limit) {
    return {{QStringLiteral("min"), limit.lowest},
            {QStringLiteral("max"), limit.highest},
            {QStringLiteral("step"), limit.step},
            {QStringLiteral("maxDigits"), numberBoxMaxDigits(limit.highest)}};
}

// Rebuilt from the store on each call, so settings_read and every successful settings_write answer
// the same shape: current settings, limits and note texts.
QJsonObject settingsJson(const AppSettingsStore& store) {
    return {
        {QStringLiteral("settings"), toJson(store.readAppSettings())},
        {QStringLiteral("limits"), QJsonObject{{QStringLiteral("autoOff"), limitJson(AUTO_OFF)},
                                               {QStringLiteral("brightness"), limitJson(BRIGHTNESS)},
                                               {QStringLiteral("warnAt"), limitJson(WARN_AT)},
                                               {QStringLiteral("deviceNameLength"), rig::MAX_DEVICE_NAME_LENGTH},
                                               {QStringLiteral("savedShownMs"), SAVED_SHOWN_MS}}},
        {QStringLiteral("texts"), QJsonObject{{QStringLiteral("deviceNameNote"),
                                               QStringLiteral("Up to %1 characters").arg(rig::MAX_DEVICE_NAME_LENGTH)},
                                              {QStringLiteral("cleaningNote"), CleaningAssist::note()}}}};
}

CommandResult fail(const QString& text) {
    return CommandResult::fail(QStringLiteral("settings_write: %1").arg(text));
}

// The checks run in a fixed order: unknown name, then the two settings that take something other
// than a bool, then a bool check for all the rest. For example, a bool setting given the number 1
// fails with "<name>" takes true or false, and nothing is written.
CommandResult writeSetting(const SettingsParts& p, const QJsonObject& a) {
    const std::optional<AppSetting> setting = settingNamed(a.value(NAME).toString());
    const QJsonValue value = a.value(VALUE);
    if (!setting)
        return fail(QStringLiteral("unknown setting \"%1\"").arg(a.value(NAME).toString()));
    if (*setting == AppSetting::LowBatteryThreshold) {
        if (!value.isDouble())
            return fail(QStringLiteral("\"lowBatteryThreshold\" takes a number"));
        // The threshold goes to the low-battery alert as a raw double; no rounding or range check
        // happens here.
        p.lowBattery.setThreshold(value.toDouble());
    } else if (*setting == AppSetting::TamselShown) {
        // Compared as JSON values, so only the exact strings "yes" and "no" pass besides null;
        // "Yes" or true are refused.
        if (!value.isNull() && value != QJsonValue(QStringLiteral("yes")) && value != QJsonValue(QStringLiteral("no")))
            return fail(QStringLiteral("\"tamselShown\" takes \"yes\", \"no\" or null"));
        p.settings.writeAppSetting(*setting, value.isNull() ? SettingValue() : SettingValue(value.toString()));
    } else if (!value.isBool()) {
        return fail(QStringLiteral("\"%1\" takes true or false").arg(a.value(NAME).toString()));
    } else if (*setting == AppSetting::LowBatteryEnabled) {
        p.lowBattery.setEnabled(value.toBool());
    } else {
        p.settings.writeAppSetting(*setting, value.toBool());
    }
    return CommandResult::ok(settingsJson(p.settings));
}

// Stateless: the page sends the typed text with the field's current value and bounds, each turned
// into an int, and gets {value: int} or {value: null} back from numberBoxCommit's optional.
CommandResult commitNumber(const QJsonObject& a) {
    const auto whole = [&a](const char* key) {
        return profiles::toIntSaturated(a.value(QLatin1String(key)).toDouble());
    };
    const std::optional<int> value =
        numberBoxCommit(a.value(QStringLiteral("text")).toString(), whole("value"), whole("min"), whole("max"));
    return CommandResult::ok(QJsonObject{{VALUE, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null)}});
}

// An empty result from typedDeviceName answers ok(false) without any write to the rig; otherwise
// the answer is whatever setDeviceName yields.
QCoro::Task<CommandResult> saveDeviceName(rig::RigFacade& rig, QString typed) {
    const QString name = rig::typedDeviceName(typed);
    if (name.isEmpty())
        co_return CommandResult::ok(false);
    co_return CommandResult::ok(co_await rig.setDeviceName(name));
}

QCoro::Task<CommandResult> cancelCleaning(CleaningAssist& cleaning) {
    // Awaited first, so the state answered is the one after the cancel.
    co_await cleaning.cancel();
    co_return CommandResult::ok(cleaning.toJson());
}

} // namespace

void registerSettingsCommands(CommandRegistry& registry, const SettingsParts& parts) {
    // Copying the struct of references means the lambdas do not depend on the caller's parts
    // object staying alive, only on the objects it refers to.
    const SettingsParts p = parts;
    registry.addSync(QStringLiteral("settings_read"), {},
                     [p](const QJsonObject&) { return CommandResult::ok(settingsJson(p.settings)); });
    registry.addSync(QStringLiteral("settings_write"), {arg(NAME, ArgType::String), arg(VALUE, ArgType::Any)},
                     [p](const QJsonObject& a) { return writeSetting(p, a); });
    registry.addSync(QStringLiteral("settings_number_commit"),
                     {arg(QStringLiteral("text"), ArgType::String), arg(VALUE, ArgType::Number),
                      arg(QStringLiteral("min"), ArgType::Integer), arg(QStringLiteral("max"), ArgType::Integer)},
                     commitNumber);
    registry.add(QStringLiteral("settings_save_device_name"), {arg(NAME, ArgType::String)},
                 [p](const QJsonObject& a) { return saveDeviceName(p.controls.rig(), a.value(NAME).toString()); });
    registry.add(QStringLiteral("lights_set_brightness"),
                 {arg(QStringLiteral("percent"), ArgType::Number).from(0, rig::MAX_BRIGHTNESS)},
                 [p](const QJsonObject& a) {
                     return answer(p.controls.setBrightness(
                         profiles::toIntSaturated(a.value(QStringLiteral("percent")).toDouble())));
                 });
    registry.addSync(QStringLiteral("cleaning_state"), {},
                     [p](const QJsonObject&) { return CommandResult::ok(p.cleaning.toJson()); });
    registry.add(QStringLiteral("cleaning_start"), {}, [p](const QJsonObject&) { return answer(p.cleaning.start()); });
    registry.add(QStringLiteral("cleaning_cancel"), {}, [p](const QJsonObject&) { return cancelCleaning(p.cleaning); });
    registry.addSync(QStringLiteral("cleaning_close"), {}, [p](const QJsonObject&) {
        p.cleaning.close();
        return CommandResult::ok(p.cleaning.toJson());
    });
}

namespace {

// Auto connect: handed to the controller, and the background scan follows it.
void applyAutoConnect(const SettingsParts& p, bool enabled) {
    // applyAutoConnectSetting takes no argument, so the controller reads the setting itself; only
    // turning it off also stops the background scan, started through spawn and not awaited, so
    // this returns before the scan has stopped.
    p.controls.applyAutoConnectSetting();
    if (!enabled)
        spawn(p.controls.rig().stopBackgroundScan(), QStringLiteral("stop background scan"));
}

BatteryReading readingOf(const rig::RigState& state) {
    return {.connected = state.connected, .battery = state.battery, .charging = state.charging};
}

} // namespace

void connectSettings(const SettingsParts& parts, EventSink events) {
    const SettingsParts p = parts;
    // seen starts as the settings at subscription time and is compared field by field, so the
    // controller hears of autoConnect or advancedStealth only when that field actually flips,
    // whatever the source.
    p.settings.subscribeAppSettings(
        [p, events, seen = p.settings.readAppSettings()](const AppSettings& s, const QString& source) mutable {
            // From the sheet or the online account alike: the controller and the rig follow.
            if (s.autoConnect != seen.autoConnect)
                applyAutoConnect(p, s.autoConnect);
            if (s.advancedStealth != seen.advancedStealth)
                p.controls.setAdvancedStealth(s.advancedStealth);
            seen = s;
            // Sent on every notification, even when neither of the two fields changed.
            events(QStringLiteral("settings:changed"),
                   QJsonObject{{QStringLiteral("settings"), toJson(s)}, {QStringLiteral("source"), source}});
        });
    // The rig re-reports its link every second; the page hears the assist only when it changed.
    p.cleaning.addChangeObserver([p, events, shown = QJsonObject()]() mutable {
        QJsonObject now = p.cleaning.toJson();
        // shown starts as an empty object, so the first non-empty state is always sent; repeats of
        // the same state are dropped.
        if (now == shown)
            return;
        shown = now;
        events(QStringLiteral("cleaning:state"), std::move(now));
    });
    p.controls.rig().addStateObserver(
        [p, reading = readingOf(p.controls.rig().getState())](const rig::RigStatePatch& patch) mutable {
            // Tests whether the patch carries a connected value at all, not whether it is true, so
            // the assist hears of both links and drops.
            if (patch.connected)
                p.cleaning.onConnection();
            if (patch.temperature)
                p.cleaning.onTemperature(*patch.temperature);
            // Temperature-only patches stop here, so the alert is evaluated only when connection,
            // battery or charging is reported.
            if (!patch.connected && !patch.battery && !patch.charging)
                return;
            // Fields missing from the patch keep their last value: with a reading of {connected,
            // battery 40, not charging}, a patch holding only battery 18 evaluates {connected, 18,
            // not charging}.
            reading.connected = patch.connected.value_or(reading.connected);
            reading.battery = patch.battery.value_or(reading.battery);
            reading.charging = patch.charging.value_or(reading.charging);
            p.lowBattery.evaluate(reading);
        });
}

} // namespace vorpin::page
