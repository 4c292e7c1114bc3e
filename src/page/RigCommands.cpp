/*
 * Registers the page's rig commands and publishes changes of the rig's state. Most commands are
 * asynchronous: writes wraps an operation that gives a Task<bool> and answers with that bool, runs
 * wraps a Task<> and answers null, and a few setters and getters are registered synchronously and
 * answer at once. Specs declare each argument's type and, where given, its range or allowed
 * values; handlers then read values with intOf, flagOf and stringOf. Curves, light mode, unit and
 * profile import check more inside their handlers and fail through refuse. publishRigState keeps
 * its own copy of what the page was sent and sends only fields whose value changed.
 */
#include "page/RigCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "profiles/HeatModes.h"
#include "profiles/ProfileJson.h"
#include "profiles/ProfileLimits.h"
#include "profiles/ProfileWriter.h"
#include "profiles/Rounding.h"
#include "profiles/TemperatureUnits.h"
#include "rig/FirmwareVersion.h"
#include "rig/LightModes.h"
#include "rig/RigFacade.h"
#include "rig/RigLimits.h"

namespace vorpin::page {

using rig::Curve;
using rig::RigFacade;

namespace {

using Args = QJsonObject;
using Handler = CommandRegistry::AsyncHandler;

ArgSpec whole(const char* name) {
    return arg(text(name), ArgType::Integer);
}
ArgSpec number(const char* name) {
    return arg(text(name), ArgType::Number);
}
ArgSpec flag(const char* name) {
    return arg(text(name), ArgType::Boolean);
}
ArgSpec string(const char* name) {
    return arg(text(name), ArgType::String);
}
// The page's numbers keep the same limits as automation's: a profile the rig has, a heat mode of
// the table, a percent, the rig's longest auto shut-off.
ArgSpec profileNumber(ArgSpec spec) {
    // from() bounds the spec to the profile numbers the rig has, FIRST_PROFILE to LAST_PROFILE.
    return std::move(spec).from(profiles::FIRST_PROFILE, profiles::LAST_PROFILE);
}
ArgSpec heatMode(const char* name) {
    // The known codes are listed in the spec's description; the predicate itself only asks
    // heatModeByCode for a match.
    QStringList codes;
    for (const profiles::HeatMode& mode : profiles::HEAT_MODES)
        codes << QString::number(mode.code);
    return whole(name).only([](const QJsonValue& v) { return profiles::heatModeByCode(v.toInt()) != nullptr; },
                            QStringLiteral("a heat-mode code (%1)").arg(codes.join(QStringLiteral(", "))));
}
ArgSpec lightMode() {
    // Admits any light mode the table knows; whether this rig's firmware has it is checked later
    // by setLightMode.
    return whole("mode").only([](const QJsonValue& v) { return rig::lightModeByValue(v.toInt()) != nullptr; },
                              QStringLiteral("a light mode's number"));
}
// Numbers are whole °F, seconds, percent...: rounded halves up, saturating far outside int.
int intOf(const Args& a, const char* name) {
    return profiles::toIntSaturated(a.value(text(name)).toDouble());
}
bool flagOf(const Args& a, const char* name) {
    return a.value(text(name)).toBool();
}
QString stringOf(const Args& a, const char* name) {
    return a.value(text(name)).toString();
}

QCoro::Task<CommandResult> answerNull(QCoro::Task<> operation) {
    // For operations that give nothing: the page gets null once the operation has finished.
    co_await operation;
    co_return CommandResult::ok(QJsonValue::Null);
}
QCoro::Task<CommandResult> refuse(QString error) {
    // Handlers must return a task, so a failed check is wrapped in one and no rig operation
    // starts.
    co_return CommandResult::fail(std::move(error));
}

// A command whose answer is the operation's write result; `run` reads the arguments at once.
template <class Run> Handler writes(Run run) {
    // run is called when the command arrives, so the arguments are read before the operation is
    // awaited.
    return [run](const Args& a) { return answer(run(a)); };
}
// A command whose operation gives nothing.
template <class Run> Handler runs(Run run) {
    return [run](const Args& a) { return answerNull(run(a)); };
}

Handler setCurve(RigFacade& rig, bool withProfile) {
    // One factory serves both curve commands; the name picked here is what readPoints gets for its
    // errors.
    const QString command = withProfile ? text("rig_set_profile_custom_curve") : text("rig_set_custom_curve");
    return [&rig, command, withProfile](const Args& a) {
        // A curve that does not read fails the command before anything is written to the rig.
        Result<Curve> curve =
            profiles::readPoints(command, QStringLiteral("points"), a.value(QStringLiteral("points")));
        if (!curve)
            return refuse(curve.error());
        if (withProfile)
            return answer(rig.setProfileCustomCurve(intOf(a, "profile"), std::move(curve).value()));
        return answer(rig.setCustomCurve(std::move(curve).value()));
    };
}

// Only a mode this rig's firmware has, as automation's set_light_mode.
Handler setLightMode(RigFacade& rig) {
    return [&rig](const Args& a) {
        // The dereference relies on the mode having passed the lightMode() spec, whose predicate
        // is the same lookup.
        const rig::LightMode& mode = *rig::lightModeByValue(intOf(a, "mode"));
        // Availability is judged from the date of the firmware the link reports.
        if (!rig::isLightModeAvailable(mode, rig::firmwareDate(rig.getState().linkFirmware)))
            return refuse(
                QStringLiteral("rig_set_light_mode: %1 is not available on this rig's firmware").arg(mode.name));
        return answer(rig.setLightMode(mode.value));
    };
}

Handler setRigUnit(RigFacade& rig) {
    return [&rig](const Args& a) {
        const QString unit = stringOf(a, "unit");
        // The spec only says String, so the unit's name is checked here and anything else is
        // refused.
        if (!profiles::temperatureUnitNamed(unit))
            return refuse(QStringLiteral("rig_set_rig_unit: argument \"unit\" must be \"F\" or \"C\""));
        return answer(rig.setRigUnit(unit));
    };
}

QCoro::Task<CommandResult> runImport(profiles::ProfileWriter& writer, profiles::ProfileImport profile,
                                     EventSink events) {
    // Each progress line goes to the page as its own event {text} while the import runs.
    const profiles::ProgressFn progress = [events](const QString& line) {
        events(QStringLiteral("profiles:import_progress"), QJsonObject{{QStringLiteral("text"), line}});
    };
    // The answer is the import's own result, sent once every step has finished.
    co_return CommandResult::ok(co_await writer.importProfile(std::move(profile), progress));
}

Handler importProfile(profiles::ProfileWriter& writer, EventSink events) {
    return [&writer, events](const Args& a) {
        // modeIdx is a share index that is turned into a heat-mode code here; the profile starts
        // without a curve.
        profiles::ProfileImport profile{.slot = intOf(a, "slot"),
                                        .temperature = intOf(a, "temperature"),
                                        .modeCode = profiles::modeCodeOfShareIndex(intOf(a, "modeIdx")),
                                        .holdTime = intOf(a, "holdTime"),
                                        .curve = std::nullopt};
        const QJsonValue curve = a.value(QStringLiteral("customCurve"));
        // customCurve is optional: absent or null leaves the profile without a curve, any other
        // value has to read as points.
        if (!curve.isNull() && !curve.isUndefined()) {
            const Result<profiles::Curve> points =
                profiles::readPoints(text("profile_import"), QStringLiteral("customCurve"), curve);
            if (!points)
                return refuse(points.error());
            profile.curve = points.value();
        }
        return runImport(writer, std::move(profile), events);
    };
}

} // namespace

void registerRigCommands(CommandRegistry& registry, RigFacade& rig, profiles::ProfileWriter& profileWriter,
                         EventSink events) {
    RigFacade& r = rig;
    // Registers an asynchronous handler; synchronous ones call registry.addSync directly.
    const auto add = [&registry](const char* name, QList<ArgSpec> args, Handler handler) {
        registry.add(text(name), std::move(args), std::move(handler));
    };
    // Connection
    add("rig_disconnect", {}, runs([&r](const Args&) { return r.disconnect(); }));
    // Synchronous setters answer null at once, without waiting for the rig.
    registry.addSync(text("rig_set_auto_connect_enabled"), {flag("enabled")}, [&r](const Args& a) {
        r.setAutoConnectEnabled(flagOf(a, "enabled"));
        return CommandResult::ok(QJsonValue::Null);
    });
    registry.addSync(text("rig_start_background_scan"), {}, [&r](const Args&) {
        r.startBackgroundScan();
        return CommandResult::ok(QJsonValue::Null);
    });
    add("rig_stop_background_scan", {}, runs([&r](const Args&) { return r.stopBackgroundScan(); }));
    add("rig_try_auto_connect", {}, writes([&r](const Args&) { return r.tryAutoConnect(); }));
    // Temperatures, profiles, modes, curves, hold time
    add("rig_set_profile_temperature", {profileNumber(whole("profile")), number("temp")},
        writes([&r](const Args& a) { return r.setProfileTemperature(intOf(a, "profile"), intOf(a, "temp")); }));
    add("rig_set_profile", {profileNumber(whole("profile"))},
        writes([&r](const Args& a) { return r.setProfile(intOf(a, "profile")); }));
    add("rig_set_heat_mode", {heatMode("mode")},
        writes([&r](const Args& a) { return r.setHeatMode(intOf(a, "mode")); }));
    add("rig_set_profile_mode", {profileNumber(whole("profile")), heatMode("mode")},
        writes([&r](const Args& a) { return r.setProfileMode(intOf(a, "profile"), intOf(a, "mode")); }));
    add("rig_set_custom_curve", {pointsArg()}, setCurve(r, false));
    add("rig_set_profile_custom_curve", {profileNumber(whole("profile")), pointsArg()}, setCurve(r, true));
    // The profile's range spec wraps an optional argument, and a profile sent as null counts as no
    // profile.
    add("rig_set_hold_time", {number("seconds"), profileNumber(optionalArg(text("profile"), ArgType::Integer))},
        writes([&r](const Args& a) {
            // Without a profile, setHoldTime gets std::nullopt.
            const std::optional<int> profile = a.contains(text("profile")) && !a.value(text("profile")).isNull()
                                                   ? std::optional(intOf(a, "profile"))
                                                   : std::nullopt;
            return r.setHoldTime(intOf(a, "seconds"), profile);
        }));
    // Heating session
    add("rig_start_heat", {}, writes([&r](const Args&) { return r.startHeat(); }));
    add("rig_stop_heat", {}, writes([&r](const Args&) { return r.stopHeat(); }));
    add("rig_add_time", {}, writes([&r](const Args&) { return r.addTime(); }));
    add("rig_fire", {}, writes([&r](const Args&) { return r.fire(); }));
    add("rig_stealth_fire", {}, writes([&r](const Args&) { return r.stealthFire(); }));
    registry.addSync(text("rig_set_stealth_mode"), {flag("enabled")}, [&r](const Args& a) {
        r.setStealthMode(flagOf(a, "enabled"));
        return CommandResult::ok(QJsonValue::Null);
    });
    // The predicate admits only 1 and -1 for the nudge direction.
    add("rig_nudge_temp",
        {whole("direction")
             .only([](const QJsonValue& v) { return v.toInt() == 1 || v.toInt() == -1; },
                   QStringLiteral("1 (up) or -1 (down)"))},
        writes([&r](const Args& a) { return r.nudgeTemp(intOf(a, "direction")); }));
    add("rig_toggle_hold", {}, runs([&r](const Args&) { return r.toggleHold(); }));
    // Device settings, cleaning, identity
    add("rig_set_haptic", {flag("enabled")}, writes([&r](const Args& a) { return r.setHaptic(flagOf(a, "enabled")); }));
    add("rig_set_light_mode", {lightMode()}, setLightMode(r));
    // Minutes range from 0 to the rig's longest auto shut-off.
    add("rig_set_auto_shut_off", {number("minutes").from(0, rig::MAX_AUTO_SHUT_OFF_MINUTES)},
        writes([&r](const Args& a) { return r.setAutoShutOff(intOf(a, "minutes")); }));
    add("rig_set_rig_unit", {string("unit")}, setRigUnit(r));
    add("rig_start_clean", {}, writes([&r](const Args&) { return r.startClean(); }));
    add("rig_stop_clean", {}, writes([&r](const Args&) { return r.stopClean(); }));
    registry.addSync(text("rig_get_device_name"), {},
                     [&r](const Args&) { return CommandResult::ok(orNull(r.getDeviceName())); });
    add("rig_set_device_name", {string("name")},
        writes([&r](const Args& a) { return r.setDeviceName(stringOf(a, "name")); }));
    registry.addSync(text("rig_get_device_serial"), {},
                     [&r](const Args&) { return CommandResult::ok(orNull(r.getDeviceSerial())); });
    registry.addSync(text("rig_get_state"), {},
                     [&r](const Args&) { return CommandResult::ok(rig::toJson(rig::fullPatch(r.getState()))); });
    // Whole profiles
    add("profile_import",
        {profileNumber(whole("slot")), number("temperature"), number("holdTime"), whole("modeIdx"),
         optionalArg(QStringLiteral("customCurve"), ArgType::Array)},
        importProfile(profileWriter, events));
}

namespace {

// The engaged fields of patch whose value differs from state's.
rig::RigStatePatch changesTo(const rig::RigState& state, const rig::RigStatePatch& patch) {
    rig::RigStatePatch changes;
    // forEachRigStateField hands over the state field and its matching patch field; only engaged
    // values that differ from the state are kept.
    rig::forEachRigStateField([&](const char*, auto stateField, auto patchField) {
        if (const auto& value = patch.*patchField; value && *value != state.*stateField)
            changes.*patchField = value;
    });
    return changes;
}

// Whether changes only counts further reports of a link that has reported before. The counters
// move with every report and the page shows none of them: alone they are no news. A counter going
// to 0 (a new link) or leaving it (the link's first report of that kind) is.
bool onlyCountsOn(const rig::RigState& sent, rig::RigStatePatch changes) {
    // Changes is a copy, so the counters dropped here remain in the caller's changes. With sent
    // a3ReceivedCount 5 and a new 6 it is dropped; sent 0 to new 1, or 5 to 0, is kept as news.
    const auto countsOn = [&](auto stateField, auto patchField) {
        if (const auto& now = changes.*patchField; now && *now != 0 && sent.*stateField != 0)
            (changes.*patchField).reset();
    };
    countsOn(&rig::RigState::a3ReceivedCount, &rig::RigStatePatch::a3ReceivedCount);
    countsOn(&rig::RigState::a9ReceivedCount, &rig::RigStatePatch::a9ReceivedCount);
    countsOn(&rig::RigState::linkA3, &rig::RigStatePatch::linkA3);
    // Empty after dropping means the report carried nothing but further counts.
    return rig::isEmpty(changes);
}

} // namespace

void publishRigState(RigFacade& rig, EventSink events) {
    // The page already holds what it was sent: only fields with a new value go out (a status
    // report repeats every setting each second). A report that only counts itself would redraw
    // the window each second for nothing: its counters travel with the next change.
    rig.addStateObserver([events = std::move(events), sent = rig::RigState{}](const rig::RigStatePatch& patch) mutable {
        const rig::RigStatePatch changes = changesTo(sent, patch);
        // Nothing is merged when skipping, so sent keeps its older counters and the next real
        // change carries their new values.
        if (rig::isEmpty(changes) || onlyCountsOn(sent, changes))
            return;
        // Merged before sending so sent always matches what the page holds.
        rig::merge(sent, changes);
        events(QStringLiteral("rig:state"), rig::toJson(changes));
    });
}

} // namespace vorpin::page
