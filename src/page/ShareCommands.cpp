#include "page/ShareCommands.h"

#include "bridge/CommandRegistry.h"
#include "profiles/HeatModes.h"
#include "profiles/ProfileJson.h"
#include "profiles/ProfileWriter.h"
#include "profiles/Rounding.h"
#include "profiles/ShareCode.h"
#include "profiles/ShareDetail.h"
#include "rig/ControlScreenModel.h"
#include "rig/RigFacade.h"

#include <QJsonArray>

namespace vorpin::page {

using namespace vorpin::profiles;

namespace {

const QString NO_PROFILES = QStringLiteral("No profiles found in this code");
const QString INVALID = QStringLiteral("Invalid code — check it was copied correctly");

// Slot 1 to 5 of the rig as the dialog carries it; unreported values as 500 °F, 30 s, Steady.
SharedProfile rigProfile(const rig::RigState& state, int slot) {
    const auto curve =
        state.profileCustomCurves.contains(slot) ? std::optional(state.profileCustomCurves.value(slot)) : std::nullopt;
    return sharedProfileOf(state.profileTemps.value(slot, SHARE_DEFAULT_TEMP_F),
                           state.profileModes.value(slot, MODE_STEADY),
                           state.profileHoldTimes.value(slot, SHARE_DEFAULT_HOLD_SECS), curve);
}

QJsonArray exportRows(const rig::RigState& state, TemperatureUnit unit) {
    QJsonArray rows;
    for (int slot = 1; slot <= 5; ++slot)
        rows.append(QJsonObject{{QStringLiteral("slot"), slot},
                                {QStringLiteral("detail"), shareDetailText(rigProfile(state, slot), unit)}});
    return rows;
}

CommandResult exportCode(const rig::RigState& state, const QJsonArray& include) {
    ShareCodeSlots positions;
    for (int slot = 1; slot <= 5; ++slot)
        if (include.at(slot - 1).toBool())
            positions[static_cast<std::size_t>(slot - 1)] = rigProfile(state, slot);
    return CommandResult::ok(encodeShareCode(positions));
}

CommandResult preview(const QString& code, TemperatureUnit unit) {
    const auto decoded = decodeShareCode(code.trimmed());
    if (!decoded)
        return CommandResult::ok(QJsonObject{{QStringLiteral("error"), INVALID}});
    if (decoded.value().isEmpty())
        return CommandResult::ok(QJsonObject{{QStringLiteral("error"), NO_PROFILES}});
    QJsonArray rows = decodedProfilesJson(decoded.value());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        row.insert(QStringLiteral("detail"), shareDetailText(decoded.value().at(i).profile, unit));
        rows.replace(i, row);
    }
    return CommandResult::ok(QJsonObject{{QStringLiteral("profiles"), rows}});
}

QCoro::Task<CommandResult> importOne(ProfileWriter& writer, ProfileImport profile, EventSink events) {
    const ProgressFn progress = [events](const QString& line) {
        events(QStringLiteral("profiles:import_progress"), QJsonObject{{QStringLiteral("text"), line}});
    };
    co_return CommandResult::ok(co_await writer.importProfile(std::move(profile), progress));
}

int whole(const QJsonObject& a, const char* name) {
    return toIntSaturated(a.value(QLatin1String(name)).toDouble());
}

} // namespace

void registerShareCommands(CommandRegistry& registry, rig::RigFacade& rig, const rig::ControlScreenModel& screen,
                           ProfileWriter& writer, EventSink events) {
    registry.addSync(QStringLiteral("share_export_rows"), {}, [&rig, &screen](const QJsonObject&) {
        return CommandResult::ok(exportRows(rig.getState(), screen.unit()));
    });
    registry.addSync(QStringLiteral("share_export"), {arg(QStringLiteral("include"), ArgType::Array)},
                     [&rig](const QJsonObject& a) {
                         return exportCode(rig.getState(), a.value(QStringLiteral("include")).toArray());
                     });
    registry.addSync(
        QStringLiteral("share_preview"), {arg(QStringLiteral("code"), ArgType::String)},
        [&screen](const QJsonObject& a) { return preview(a.value(QStringLiteral("code")).toString(), screen.unit()); });
    registry.add(QStringLiteral("share_import_profile"),
                 {arg(QStringLiteral("slot"), ArgType::Integer), arg(QStringLiteral("temperature"), ArgType::Number),
                  arg(QStringLiteral("holdTime"), ArgType::Number), arg(QStringLiteral("modeIdx"), ArgType::Integer),
                  optionalArg(QStringLiteral("customCurve"), ArgType::Array)},
                 [&writer, events](const QJsonObject& a) {
                     SharedProfile shared{.temperature = whole(a, "temperature"),
                                          .holdTime = whole(a, "holdTime"),
                                          .modeIdx = whole(a, "modeIdx"),
                                          .customCurve = std::nullopt};
                     if (a.value(QStringLiteral("customCurve")).isArray()) {
                         const auto points =
                             readPoints(QStringLiteral("share_import_profile"), QStringLiteral("customCurve"),
                                        a.value(QStringLiteral("customCurve")));
                         if (points)
                             shared.customCurve = points.value();
                     }
                     const ShareImport target = shareImportOf(shared);
                     return importOne(writer,
                                      ProfileImport{.slot = whole(a, "slot"),
                                                    .temperature = shared.temperature,
                                                    .modeCode = target.modeCode,
                                                    .holdTime = shared.holdTime,
                                                    .curve = target.curve},
                                      events);
                 });
}

} // namespace vorpin::page
