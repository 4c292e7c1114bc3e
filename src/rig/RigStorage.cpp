#include "rig/RigStorage.h"

#include <QJsonDocument>

namespace vorpin::rig {

QString deviceSerialKey(const std::optional<QString>& deviceType) {
    return QStringLiteral("switch2_device_serial_") + deviceType.value_or(QStringLiteral("unknown"));
}

void storeProfileValues(KeyValueStore& store, const QString& key, const ProfileValues& values) {
    store.set(key, QString::fromUtf8(QJsonDocument(toJson(values)).toJson(QJsonDocument::Compact)));
}

void storeProfileCurves(KeyValueStore& store, const ProfileCurves& curves) {
    store.set(kProfileCustomCurvesKey, QString::fromUtf8(QJsonDocument(toJson(curves)).toJson(QJsonDocument::Compact)));
}

} // namespace vorpin::rig
