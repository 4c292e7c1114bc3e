/*
 * Registers the profiles area's page commands and pushes hold-duration changes to the page. Most
 * curve commands share one path: onPoints reads the "points" argument with readPoints, fails with
 * its error, or runs a transformation on the parsed curve and answers with the JSON it gives;
 * curve_normalize and curve_rebuild use other readers for their input. The share commands turn a
 * list of profile slots into a share code and back. The hold-duration commands and the observer
 * from publishHoldDurations hold one HoldDurations by reference, so it has to outlive the registry
 * and the observer, and both answer with holdDurationsJson of all durations, so a reply and an
 * event carry the same object.
 */
#include "page/ProfileCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "profiles/HeatCurve.h"
#include "profiles/HeatModes.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileColors.h"
#include "profiles/ProfileJson.h"
#include "profiles/Rounding.h"
#include "profiles/ShareCode.h"
#include "profiles/TemperatureUnits.h"

namespace vorpin::page {

using namespace vorpin::profiles;

namespace {

// The same key that pointsArg() declares, so the registry's spec and the reading here look at one
// field.
const QString POINTS = QStringLiteral("points");

// Runs a curve transformation on the "points" argument and answers with the resulting points.
template <class Transform> CommandResult onPoints(const char* command, const QJsonObject& args, Transform transform) {
    // readPoints gets the command's and the argument's names along with the value; a failure is
    // passed on unchanged as the command's answer.
    const auto curve = readPoints(text(command), POINTS, args.value(POINTS));
    if (!curve)
        return CommandResult::fail(curve.error());
    // Whatever the transformation returns is the answer; every caller here returns JSON from
    // pointsJson, violationsJson or boundsJson.
    return CommandResult::ok(transform(curve.value()));
}

CommandResult shareEncode(const QJsonObject& args) {
    // The "profiles" array is read as share slots; only a list that reads without error is
    // encoded, and the answer is the code itself.
    const auto positions =
        readShareSlots(text("share_encode"), QStringLiteral("profiles"), args.value(QStringLiteral("profiles")));
    if (!positions)
        return CommandResult::fail(positions.error());
    return CommandResult::ok(encodeShareCode(positions.value()));
}

CommandResult shareDecode(const QJsonObject& args) {
    // Whitespace around a pasted code is dropped before decoding; a failed decode answers with the
    // decoder's error.
    const auto decoded = decodeShareCode(args.value(QStringLiteral("code")).toString().trimmed());
    if (!decoded)
        return CommandResult::fail(decoded.error());
    return CommandResult::ok(decodedProfilesJson(decoded.value()));
}

CommandResult curveNormalize(const QJsonObject& args) {
    // Reads with readRawPoints instead of onPoints's readPoints, then answers with the normalized
    // curve's points.
    const auto raw = readRawPoints(text("curve_normalize"), POINTS, args.value(POINTS));
    if (!raw)
        return CommandResult::fail(raw.error());
    return CommandResult::ok(pointsJson(normalizeCurve(raw.value())));
}

double number(const QJsonObject& args, const char* name) {
    return args.value(QLatin1String(name)).toDouble();
}
int pointIndex(const QJsonObject& args) {
    // The "index" argument is declared Integer by every command that reads it.
    return readIndex(args.value(QStringLiteral("index")));
}

CommandResult curveCapRates(const QJsonObject& a) {
    return onPoints("curve_cap_rates", a, [](const Curve& c) { return pointsJson(capCurveRates(c)); });
}

CommandResult curveAddPoint(const QJsonObject& a) {
    return onPoints("curve_add_point", a, [](const Curve& c) { return pointsJson(addPoint(c)); });
}

CommandResult curveShift(const QJsonObject& a) {
    // The lambda captures the arguments by reference; onPoints calls it before returning, while
    // they are still alive.
    return onPoints("curve_shift", a,
                    [&](const Curve& c) { return pointsJson(shiftCurve(c, pointIndex(a), number(a, "temp"))); });
}

CommandResult curveStretch(const QJsonObject& a) {
    return onPoints("curve_stretch", a,
                    [&](const Curve& c) { return pointsJson(stretchCurve(c, number(a, "endTime"))); });
}

CommandResult curveInsertAt(const QJsonObject& a) {
    return onPoints("curve_insert_at", a,
                    [&](const Curve& c) { return pointsJson(insertPointAt(c, number(a, "time"), number(a, "temp"))); });
}

CommandResult curveRemovePoint(const QJsonObject& a) {
    return onPoints("curve_remove_point", a, [&](const Curve& c) { return pointsJson(removePoint(c, pointIndex(a))); });
}

CommandResult curveViolations(const QJsonObject& a) {
    // Answers with the curve's rate violations, not with a changed curve.
    return onPoints("curve_violations", a, [](const Curve& c) { return violationsJson(findRateViolations(c)); });
}

CommandResult curvePointBounds(const QJsonObject& a) {
    // Answers with the bounds of the point at "index", computed for the given "time".
    return onPoints("curve_point_bounds", a,
                    [&](const Curve& c) { return boundsJson(pointBounds(c, pointIndex(a), number(a, "time"))); });
}

CommandResult curveRebuild(const QJsonObject& args) {
    // Both lists are read before either is checked; when both fail, the error of "times" is the
    // one reported.
    const auto times = readNumbers(text("curve_rebuild"), QStringLiteral("times"), args.value(QStringLiteral("times")));
    const auto temps = readNumbers(text("curve_rebuild"), QStringLiteral("temps"), args.value(QStringLiteral("temps")));
    if (!times || !temps)
        return CommandResult::fail(!times ? times.error() : temps.error());
    return CommandResult::ok(pointsJson(rebuildCurve(times.value(), temps.value())));
}

CommandResult holdDurationsResult(const HoldDurations& holdDurations) {
    // Shared by profile_hold_durations and the update command, so both answer with the same object
    // the change event carries.
    return CommandResult::ok(holdDurationsJson(holdDurations.all()));
}

CommandResult updateHoldDuration(HoldDurations& holdDurations, const QJsonObject& args) {
    // The spec only declares "profile" as Integer, so its range is checked here; a number outside
    // FIRST_PROFILE to LAST_PROFILE fails with a message naming both bounds.
    const int profile = readIndex(args.value(QStringLiteral("profile")));
    if (!isProfileNumber(profile))
        return CommandResult::fail(QStringLiteral("profile_update_hold_duration: argument \"profile\" must be %1 to %2")
                                       .arg(FIRST_PROFILE)
                                       .arg(LAST_PROFILE));
    // An out-of-range duration is clamped by clampHoldDuration rather than refused; the answer
    // then lists every profile's duration, the clamped value included.
    holdDurations.updateHoldDuration(profile, clampHoldDuration(number(args, "seconds")));
    return holdDurationsResult(holdDurations);
}

// The vocabulary the screens show: heat modes, profile colours and the ranges they enforce.
CommandResult vocabulary(const QJsonObject&) {
    QJsonArray modes;
    // An empty icon goes out as JSON null rather than an empty string.
    for (const HeatMode& mode : HEAT_MODES)
        modes.append(QJsonObject{{QStringLiteral("shareIndex"), mode.shareIndex},
                                 {QStringLiteral("code"), mode.code},
                                 {QStringLiteral("key"), mode.key},
                                 {QStringLiteral("name"), mode.name},
                                 {QStringLiteral("icon"), mode.icon.isEmpty() ? QJsonValue() : QJsonValue(mode.icon)}});
    const auto colorsJson = [](const ProfileColors& c) {
        return QJsonObject{{QStringLiteral("fill"), c.fill}, {QStringLiteral("text"), c.text}};
    };
    QJsonArray colors;
    for (const ProfileColors& c : PROFILE_COLORS)
        colors.append(colorsJson(c));
    // The curve editor's limits, with the default curve's points for a fresh profile.
    const QJsonObject curve{{QStringLiteral("minTempF"), MIN_TEMP_F},
                            {QStringLiteral("maxTempF"), MAX_TEMP_F},
                            {QStringLiteral("maxTimeSecs"), CURVE_MAX_TIME_SECS},
                            {QStringLiteral("minGapSecs"), CURVE_MIN_GAP_SECS},
                            {QStringLiteral("maxPoints"), CURVE_MAX_POINTS},
                            {QStringLiteral("maxRisePerSec"), CURVE_MAX_RISE_PER_SEC},
                            {QStringLiteral("maxFallPerSec"), CURVE_MAX_FALL_PER_SEC},
                            {QStringLiteral("defaultCurve"), pointsJson(defaultCurve())}};
    // The hold duration's range is sent as a two-element [min, max] array.
    const QJsonObject ranges{{QStringLiteral("holdDuration"), QJsonArray{MIN_HOLD_DURATION, MAX_HOLD_TIME_SECS}}};
    QJsonArray numbers;
    // Every profile number from FIRST_PROFILE to LAST_PROFILE inclusive, in ascending order.
    for (int n = FIRST_PROFILE; n <= LAST_PROFILE; ++n)
        numbers.append(n);
    return CommandResult::ok(QJsonObject{{QStringLiteral("profiles"), numbers},
                                         {QStringLiteral("heatModes"), modes},
                                         {QStringLiteral("profileColors"), colors},
                                         {QStringLiteral("unknownProfileColors"), colorsJson(UNKNOWN_PROFILE_COLORS)},
                                         {QStringLiteral("curve"), curve},
                                         {QStringLiteral("ranges"), ranges}});
}

ArgSpec numberArg(const char* name) {
    return arg(QLatin1String(name), ArgType::Number);
}
ArgSpec integerArg(const char* name) {
    return arg(QLatin1String(name), ArgType::Integer);
}
ArgSpec arrayArg(const char* name) {
    return arg(QLatin1String(name), ArgType::Array);
}

} // namespace

// The curve and share commands keep no state; only the two hold-duration commands capture the
// HoldDurations reference.
void registerProfileCommands(CommandRegistry& registry, HoldDurations& holdDurations) {
    registry.addSync(text("share_encode"), {arg(QStringLiteral("profiles"), ArgType::Array)}, shareEncode);
    registry.addSync(text("share_decode"), {arg(QStringLiteral("code"), ArgType::String)}, shareDecode);
    registry.addSync(text("curve_normalize"), {pointsArg()}, curveNormalize);
    registry.addSync(text("curve_cap_rates"), {pointsArg()}, curveCapRates);
    registry.addSync(text("curve_add_point"), {pointsArg()}, curveAddPoint);
    registry.addSync(text("curve_shift"), {pointsArg(), integerArg("index"), numberArg("temp")}, curveShift);
    registry.addSync(text("curve_stretch"), {pointsArg(), numberArg("endTime")}, curveStretch);
    registry.addSync(text("curve_insert_at"), {pointsArg(), numberArg("time"), numberArg("temp")}, curveInsertAt);
    registry.addSync(text("curve_remove_point"), {pointsArg(), integerArg("index")}, curveRemovePoint);
    registry.addSync(text("curve_rebuild"), {arrayArg("times"), arrayArg("temps")}, curveRebuild);
    registry.addSync(text("curve_violations"), {pointsArg()}, curveViolations);
    registry.addSync(text("curve_point_bounds"), {pointsArg(), integerArg("index"), numberArg("time")},
                     curvePointBounds);
    registry.addSync(text("profile_vocabulary"), {}, vocabulary);
    registry.addSync(text("profile_hold_durations"), {},
                     [&h = holdDurations](const QJsonObject&) { return holdDurationsResult(h); });
    registry.addSync(text("profile_update_hold_duration"), {integerArg("profile"), numberArg("seconds")},
                     [&h = holdDurations](const QJsonObject& a) { return updateHoldDuration(h, a); });
}

void publishHoldDurations(HoldDurations& holdDurations, EventSink sink) {
    // The observer reads all() at each change, so the event always carries every profile's
    // duration, not only the one that changed.
    holdDurations.addChangeObserver([&holdDurations, sink = std::move(sink)] {
        sink(QStringLiteral("profiles:hold_durations"), holdDurationsJson(holdDurations.all()));
    });
}

} // namespace vorpin::page
