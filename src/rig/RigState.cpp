#include "rig/RigState.h"

#include <QJsonArray>

namespace vorpin::rig {

const RigState initialState{};

namespace {

QJsonValue jsonValue(bool value) {
    return value;
}
QJsonValue jsonValue(int value) {
    return value;
}
QJsonValue jsonValue(const QString& value) {
    return value;
}
QJsonValue jsonValue(const RigStats& value) {
    return toJson(value);
}
QJsonValue jsonValue(const Curve& value) {
    return toJson(value);
}
QJsonValue jsonValue(const ProfileValues& value) {
    return toJson(value);
}
QJsonValue jsonValue(const ProfileCurves& value) {
    return toJson(value);
}

template <class T> QJsonValue jsonValue(const Nullable<T>& value) {
    return value ? jsonValue(*value) : QJsonValue(QJsonValue::Null);
}

template <class Map, class Convert> QJsonObject byProfile(const Map& map, Convert convert) {
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(QString::number(it.key()), convert(it.value()));
    return object;
}

} // namespace

void merge(RigState& state, const RigStatePatch& patch) {
    forEachRigStateField([&](const char*, auto stateField, auto patchField) {
        if (const auto& value = patch.*patchField)
            state.*stateField = *value;
    });
}

void merge(RigStatePatch& into, const RigStatePatch& from) {
    forEachRigStateField([&](const char*, auto, auto patchField) {
        if (from.*patchField)
            into.*patchField = from.*patchField;
    });
}

bool isEmpty(const RigStatePatch& patch) {
    bool empty = true;
    forEachRigStateField([&](const char*, auto, auto patchField) { empty = empty && !(patch.*patchField); });
    return empty;
}

RigStatePatch fullPatch(const RigState& state) {
    RigStatePatch patch;
    forEachRigStateField([&](const char*, auto stateField, auto patchField) { patch.*patchField = state.*stateField; });
    return patch;
}

QJsonObject toJson(const RigStatePatch& patch) {
    QJsonObject object;
    forEachRigStateField([&](const char* name, auto, auto patchField) {
        if (const auto& value = patch.*patchField)
            object.insert(QLatin1StringView(name), jsonValue(*value));
    });
    return object;
}

QJsonObject toJson(const RigStats& stats) {
    QJsonObject object;
#define VORPIN_STAT_TO_JSON(name) object.insert(QLatin1StringView(#name), stats.name);
    VORPIN_RIG_STATS_FIELDS(VORPIN_STAT_TO_JSON)
#undef VORPIN_STAT_TO_JSON
    return object;
}

QJsonArray toJson(const Curve& curve) {
    QJsonArray points;
    for (const CurvePoint& point : curve)
        points.append(
            QJsonObject{{QStringLiteral("tempF"), point.tempF}, {QStringLiteral("timeSecs"), point.timeSecs}});
    return points;
}

QJsonObject toJson(const ProfileValues& values) {
    return byProfile(values, [](int value) { return QJsonValue(value); });
}

QJsonObject toJson(const ProfileCurves& curves) {
    return byProfile(curves, [](const Curve& curve) { return toJson(curve); });
}

} // namespace vorpin::rig
