#include "rig/RigStorage.h"

#include <QJsonDocument>

namespace vorpin::rig {

QString deviceSerialKey(const std::optional<QString>& deviceType) {
    return QStringLiteral("switch2_device_serial_") + deviceType.value_or(QStringLiteral("unknown"));
}

namespace {

QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

void ProfileMapStorage::storeValues(const QString& key, const ProfileValues& values) {
    auto last = lastValues_.constFind(key);
    if (last != lastValues_.constEnd() && *last == values)
        return;
    store_.set(key, compactJson(toJson(values)));
    lastValues_.insert(key, values);
}

void ProfileMapStorage::storeCurves(const ProfileCurves& curves) {
    if (lastCurves_ == curves)
        return;
    store_.set(kProfileCustomCurvesKey, compactJson(toJson(curves)));
    lastCurves_ = curves;
}

} // namespace vorpin::rig
