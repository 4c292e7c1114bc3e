#pragma once

#include "profiles/HeatCurve.h"
#include "profiles/ShareCode.h"
#include "runtime/Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>

namespace vorpin::profiles {

// The page's JSON shapes: a point is {tempF, timeSecs}; a share entry is {temperature,
// holdTime, modeIdx, customCurve?}. Readers refuse malformed input with a text that names the
// command and the argument; numbers far out of range saturate at +-1000000 (then the
// operations clamp as usual).

Result<QList<RawCurvePoint>> readRawPoints(const QString& command, const QString& argument, const QJsonValue& value);
Result<Curve> readPoints(const QString& command, const QString& argument, const QJsonValue& value);
Result<QList<double>> readNumbers(const QString& command, const QString& argument, const QJsonValue& value);
Result<ShareCodeSlots> readShareSlots(const QString& command, const QString& argument, const QJsonValue& value);
// A whole-number argument (already type-checked) as an int; outside int's range it saturates.
int readIndex(const QJsonValue& value);

QJsonArray pointsJson(const Curve& curve);
QJsonArray violationsJson(const QList<RateViolation>& violations);
QJsonObject boundsJson(const PointBounds& bounds);
QJsonArray decodedProfilesJson(const QList<DecodedProfile>& profiles);
QJsonObject holdDurationsJson(const QMap<int, int>& durations);

} // namespace vorpin::profiles
