/*
 * Backs the share dialog: export reads the rig's current state and the screen's unit to build
 * detail rows and a share code, and import is driven through a ShareImporter. Export handlers only
 * read RigFacade::getState(); import handlers change the importer and then answer its toJson in
 * the screen's current unit. The import itself runs as a spawned task, and publishShareImport
 * pushes the importer's state when it or the screen's unit changes.
 */
#include "page/ShareCommands.h"

#include "bridge/CommandRegistry.h"
#include "profiles/HeatModes.h"
#include "profiles/ProfileJson.h"
#include "profiles/ProfileLimits.h"
#include "profiles/Rounding.h"
#include "profiles/ShareCode.h"
#include "profiles/ShareDetail.h"
#include "profiles/ShareImporter.h"
#include "rig/ControlScreenModel.h"
#include "rig/RigFacade.h"
#include "runtime/Spawn.h"

#include <QJsonArray>

namespace vorpin::page {

using namespace vorpin::profiles;

namespace {

// Slot 1 to 5 of the rig as the dialog carries it; unreported values as 500 °F, 30 s, Steady.
SharedProfile rigProfile(const rig::RigState& state, int slot) {
    // A curve is passed only when the state holds one for this slot; otherwise nullopt.
    const auto curve =
        state.profileCustomCurves.contains(slot) ? std::optional(state.profileCustomCurves.value(slot)) : std::nullopt;
    return sharedProfileOf(state.profileTemps.value(slot, SHARE_DEFAULT_TEMP_F),
                           state.profileModes.value(slot, MODE_STEADY),
                           state.profileHoldTimes.value(slot, SHARE_DEFAULT_HOLD_SECS), curve);
}

// One row per slot from FIRST_PROFILE to LAST_PROFILE, each detail rendered in the given unit.
QJsonArray exportRows(const rig::RigState& state, TemperatureUnit unit) {
    QJsonArray rows;
    for (int slot = FIRST_PROFILE; slot <= LAST_PROFILE; ++slot)
        rows.append(QJsonObject{{QStringLiteral("slot"), slot},
                                {QStringLiteral("detail"), shareDetailText(rigProfile(state, slot), unit)}});
    return rows;
}

// include is read by position slot - 1, so [true, false, true, false, false] fills positions 0 and
// 2; any entry that is not true leaves its position empty in the code.
CommandResult exportCode(const rig::RigState& state, const QJsonArray& include) {
    ShareCodeSlots positions;
    for (int slot = FIRST_PROFILE; slot <= LAST_PROFILE; ++slot)
        if (include.at(slot - 1).toBool())
            positions[static_cast<std::size_t>(slot - 1)] = rigProfile(state, slot);
    return CommandResult::ok(encodeShareCode(positions));
}

int whole(const QJsonObject& a, const char* name) {
    return toIntSaturated(a.value(QLatin1String(name)).toDouble());
}

// Wraps importSelected as a task of its own so it can be handed to spawn.
QCoro::Task<> runImport(ShareImporter& importer) {
    co_await importer.importSelected();
}

// The import runs on by itself; its progress and outcome come as "share:import".
CommandResult startImport(ShareImporter& importer, TemperatureUnit unit) {
    // canImport in the importer's own JSON is the only gate checked here.
    if (!importer.toJson(unit).value(QStringLiteral("canImport")).toBool())
        return CommandResult::fail(QStringLiteral("share_import: nothing to import, or an import is running"));
    // Not awaited: the command answers with the state as the import starts, and later progress
    // arrives only through events.
    spawn(runImport(importer), QStringLiteral("share import"));
    return CommandResult::ok(importer.toJson(unit));
}

} // namespace

void registerShareCommands(CommandRegistry& registry, rig::RigFacade& rig, const rig::ControlScreenModel& screen,
                           ShareImporter& importer) {
    registry.addSync(QStringLiteral("share_export_rows"), {}, [&rig, &screen](const QJsonObject&) {
        return CommandResult::ok(exportRows(rig.getState(), screen.unit()));
    });
    registry.addSync(QStringLiteral("share_export"), {arg(QStringLiteral("include"), ArgType::Array)},
                     [&rig](const QJsonObject& a) {
                         return exportCode(rig.getState(), a.value(QStringLiteral("include")).toArray());
                     });
    // Shared by the import commands so each answers the importer's state in the screen's unit at
    // the time of the answer.
    const auto state = [&importer, &screen] { return CommandResult::ok(importer.toJson(screen.unit())); };
    registry.addSync(QStringLiteral("share_import_state"), {}, [state](const QJsonObject&) { return state(); });
    registry.addSync(QStringLiteral("share_preview"), {arg(QStringLiteral("code"), ArgType::String)},
                     [&importer, state](const QJsonObject& a) {
                         // Whatever preview makes of the code is read back through state().
                         importer.preview(a.value(QStringLiteral("code")).toString());
                         return state();
                     });
    registry.addSync(QStringLiteral("share_select"),
                     {arg(QStringLiteral("slot"), ArgType::Integer), arg(QStringLiteral("selected"), ArgType::Boolean)},
                     [&importer, state](const QJsonObject& a) {
                         importer.select(whole(a, "slot"), a.value(QStringLiteral("selected")).toBool());
                         return state();
                     });
    registry.addSync(QStringLiteral("share_set_target"),
                     {arg(QStringLiteral("slot"), ArgType::Integer), arg(QStringLiteral("target"), ArgType::Integer)},
                     [&importer, state](const QJsonObject& a) {
                         // A rejected target answers a failure naming the FIRST_PROFILE to
                         // LAST_PROFILE range; an accepted one answers the new state.
                         if (!importer.setTarget(whole(a, "slot"), whole(a, "target")))
                             return CommandResult::fail(
                                 QStringLiteral("share_set_target: argument \"target\" must be %1 to %2")
                                     .arg(FIRST_PROFILE)
                                     .arg(LAST_PROFILE));
                         return state();
                     });
    registry.addSync(QStringLiteral("share_import"), {},
                     [&importer, &screen](const QJsonObject&) { return startImport(importer, screen.unit()); });
}

void publishShareImport(ShareImporter& importer, rig::ControlScreenModel& screen, EventSink events) {
    const auto send = [&importer, &screen, events] {
        events(QStringLiteral("share:import"), importer.toJson(screen.unit()));
    };
    importer.addChangeObserver(send);
    // A preview shown before a change of the screen's unit is shown again in the new one.
    screen.addChangeObserver([&screen, send, unit = screen.unit()]() mutable {
        // std::exchange stores the new unit and returns the old one, so a screen change with the
        // unit still F sends nothing, while F to C sends once.
        if (screen.unit() == std::exchange(unit, screen.unit()))
            return;
        send();
    });
}

} // namespace vorpin::page
