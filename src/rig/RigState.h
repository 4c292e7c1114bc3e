#pragma once

#include "rig/RigCurve.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace vorpin::rig {

template <class T> using Nullable = std::optional<T>; // a field whose value may be null

using ProfileValues = QMap<int, int>;   // profile number -> value
using ProfileCurves = QMap<int, Curve>; // profile number -> curve

// The rig's usage statistics: one table drives the struct and its JSON form.
#define VORPIN_RIG_STATS_FIELDS(X)                                                                                     \
    X(favoriteTempF)                                                                                                   \
    X(totalHeatingCycles)                                                                                              \
    X(mostCyclesInADay)                                                                                                \
    X(totalChargeCycles)                                                                                               \
    X(favoriteHeatingProfile)                                                                                          \
    X(favoriteHoldTime)                                                                                                \
    X(totalTimeSeconds)

struct RigStats {
#define VORPIN_DECLARE_STAT(name) int name = 0;
    VORPIN_RIG_STATS_FIELDS(VORPIN_DECLARE_STAT)
#undef VORPIN_DECLARE_STAT
    friend bool operator==(const RigStats&, const RigStats&) = default;
};

// Every field of the device state record: type, name (also its JSON name) and initial value.
// The record, its partial update and their merging and JSON conversion are all generated from
// this one table, so a new field is one line here.
#define VORPIN_RIG_STATE_FIELDS(X)                                                                                     \
    X(bool, connected, false)                                                                                          \
    X(Nullable<QString>, deviceType, std::nullopt)                                                                     \
    X(int, temperature, 0)                                                                                             \
    X(int, targetTemp, 0)                                                                                              \
    X(bool, heating, false)                                                                                            \
    X(int, countdown, 0)                                                                                               \
    X(int, battery, 0)                                                                                                 \
    X(int, profile, 0)                                                                                                 \
    X(int, heatMode, 0)                                                                                                \
    X(ProfileValues, profileTemps, {})                                                                                 \
    X(ProfileValues, profileModes, {})                                                                                 \
    X(bool, holdActive, false)                                                                                         \
    X(bool, haptic, true)                                                                                              \
    X(int, brightness, 100)                                                                                            \
    X(int, autoShutOff, 15)                                                                                            \
    X(bool, charging, false)                                                                                           \
    X(int, lightMode, 26)                                                                                              \
    X(int, holdTime, 0)                                                                                                \
    X(ProfileValues, profileHoldTimes, {})                                                                             \
    X(Curve, customCurve, {})                                                                                          \
    X(ProfileCurves, profileCustomCurves, {})                                                                          \
    X(int, a3ReceivedCount, 0)                                                                                         \
    X(int, a9ReceivedCount, 0)                                                                                         \
    X(Nullable<RigStats>, stats, std::nullopt)                                                                         \
    X(int, sessionExtend, 0)                                                                                           \
    X(bool, sessionMaxReached, false)                                                                                  \
    X(int, maxExtensions, 0)                                                                                           \
    X(bool, postConnectSyncing, false)                                                                                 \
    X(QString, rigUnit, QStringLiteral("F"))                                                                           \
    X(int, tempOffset, 0)                                                                                              \
    X(int, connectionId, 0)                                                                                            \
    X(Nullable<QString>, linkSerial, std::nullopt)                                                                     \
    X(Nullable<QString>, linkName, std::nullopt)                                                                       \
    X(int, linkA3, 0)                                                                                                  \
    X(Nullable<QString>, linkFirmware, std::nullopt)

// The device state record of the linked rig. Temperatures are whole °F.
struct RigState {
#define VORPIN_DECLARE_STATE_FIELD(type, name, initial) type name = initial;
    VORPIN_RIG_STATE_FIELDS(VORPIN_DECLARE_STATE_FIELD)
#undef VORPIN_DECLARE_STATE_FIELD
    friend bool operator==(const RigState&, const RigState&) = default;
};

extern const RigState initialState;

// A partial update: only the engaged fields change. For a nullable field, an engaged outer
// optional holding nullopt sets the field to null (`patch.linkSerial.emplace()`).
struct RigStatePatch {
#define VORPIN_DECLARE_PATCH_FIELD(type, name, initial) std::optional<type> name;
    VORPIN_RIG_STATE_FIELDS(VORPIN_DECLARE_PATCH_FIELD)
#undef VORPIN_DECLARE_PATCH_FIELD
    friend bool operator==(const RigStatePatch&, const RigStatePatch&) = default;
};

// Calls f(jsonName, RigState member pointer, RigStatePatch member pointer) for every field.
template <class F> void forEachRigStateField(F&& f) {
#define VORPIN_VISIT_STATE_FIELD(type, name, initial) f(#name, &RigState::name, &RigStatePatch::name);
    VORPIN_RIG_STATE_FIELDS(VORPIN_VISIT_STATE_FIELD)
#undef VORPIN_VISIT_STATE_FIELD
}

// Writes the engaged fields of patch into state (later wins).
void merge(RigState& state, const RigStatePatch& patch);
// `into` gains every engaged field of `from`.
void merge(RigStatePatch& into, const RigStatePatch& from);
bool isEmpty(const RigStatePatch& patch);
// Every field of state as a patch (for a reader that needs the whole record at once).
RigStatePatch fullPatch(const RigState& state);

// The camelCase JSON object of the engaged fields; absent fields are left out, null fields are
// null, maps are objects keyed by the profile number as decimal text.
QJsonObject toJson(const RigStatePatch& patch);
QJsonObject toJson(const RigStats& stats);
// The same object as compact JSON text (UTF-8), written directly: several times faster than
// building a QJsonObject, for the state pushed to the page on every report.
QByteArray toJsonText(const RigStatePatch& patch);
QJsonArray toJson(const Curve& curve);
QJsonObject toJson(const ProfileValues& values);
QJsonObject toJson(const ProfileCurves& curves);

} // namespace vorpin::rig
