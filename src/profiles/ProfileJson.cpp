/*
 * Converts the JSON arguments of commands into raw points, curves, number lists and share slots,
 * and turns curves, violations, bounds, decoded profiles and hold durations back into JSON. The
 * readers check types, reject non-finite numbers, and saturate values before any rounding. The
 * first bad item fails the whole argument, with a message naming the command, the argument and the
 * index. These readers apply no range or rate rules.
 */
#include "profiles/ProfileJson.h"

#include "profiles/ProfileLimits.h"
#include "profiles/Rounding.h"

#include <algorithm>
#include <cmath>

namespace vorpin::profiles {
namespace {

bool isFiniteNumber(const QJsonValue& value) {
    // QJsonValue::isDouble is true for every JSON number, whole or not.
    return value.isDouble() && std::isfinite(value.toDouble());
}

double saturated(double value) {
    constexpr double limit = SATURATION_LIMIT;
    // Keeps later int conversions and curve arithmetic within the ±1000000 the curve functions
    // expect.
    return std::clamp(value, -limit, limit);
}

QString pointsProblem(const QString& command, const QString& argument, qsizetype index) {
    return QStringLiteral("%1: argument \"%2\" must be a list of points {tempF, timeSecs} with numbers (the one at "
                          "index %3 is not)")
        .arg(command, argument)
        .arg(index);
}

} // namespace

Result<QList<RawCurvePoint>> readRawPoints(const QString& command, const QString& argument, const QJsonValue& value) {
    using R = Result<QList<RawCurvePoint>>;
    if (!value.isArray())
        return R::fail(
            QStringLiteral("%1: argument \"%2\" must be a list of points {tempF, timeSecs}").arg(command, argument));
    const QJsonArray list = value.toArray();
    QList<RawCurvePoint> points;
    points.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        // toObject on a non-object gives an empty object, which the isObject check below rejects.
        const QJsonObject point = list[i].toObject();
        const QJsonValue temp = point.value(QStringLiteral("tempF"));
        const QJsonValue time = point.value(QStringLiteral("timeSecs"));
        // Extra keys in a point are ignored.
        if (!list[i].isObject() || !isFiniteNumber(temp) || !isFiniteNumber(time))
            return R::fail(pointsProblem(command, argument, i));
        points.append({saturated(temp.toDouble()), saturated(time.toDouble())});
    }
    return R::ok(points);
}

Result<Curve> readPoints(const QString& command, const QString& argument, const QJsonValue& value) {
    auto raw = readRawPoints(command, argument, value);
    if (!raw)
        return Result<Curve>::fail(raw.error());
    Curve curve;
    curve.reserve(raw.value().size());
    for (const RawCurvePoint& point : raw.value())
        curve.append({int(roundHalfUp(point.tempF)), int(roundHalfUp(point.timeSecs))});
    return Result<Curve>::ok(curve);
}

Result<QList<double>> readNumbers(const QString& command, const QString& argument, const QJsonValue& value) {
    using R = Result<QList<double>>;
    if (!value.isArray())
        return R::fail(QStringLiteral("%1: argument \"%2\" must be a list of numbers").arg(command, argument));
    const QJsonArray list = value.toArray();
    QList<double> numbers;
    numbers.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Example: [1, "2"] fails, naming index 1.
        if (!isFiniteNumber(list[i]))
            return R::fail(QStringLiteral("%1: argument \"%2\" must be a list of numbers (the one at index %3 is not)")
                               .arg(command, argument)
                               .arg(i));
        numbers.append(saturated(list[i].toDouble()));
    }
    return R::ok(numbers);
}

Result<ShareCodeSlots> readShareSlots(const QString& command, const QString& argument, const QJsonValue& value) {
    using R = Result<ShareCodeSlots>;
    ShareCodeSlots positions;
    const QJsonArray list = value.toArray();
    // toArray on a non-array gives an empty list, and the isArray test rejects it. The list must
    // hold exactly one item per slot.
    if (!value.isArray() || list.size() != qsizetype(positions.size()))
        return R::fail(
            QStringLiteral("%1: argument \"%2\" must hold five items, each a profile or null").arg(command, argument));
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A null item leaves that slot as constructed.
        if (list[i].isNull())
            continue;
        const QJsonObject entry = list[i].toObject();
        const QString where = QStringLiteral("%1: argument \"%2\" at index %3").arg(command, argument).arg(i);
        if (!list[i].isObject())
            return R::fail(QStringLiteral("%1 must be a profile {temperature, holdTime, modeIdx, customCurve?} or null")
                               .arg(where));
        // All three numbers are required; customCurve is optional.
        for (const char* field : {"temperature", "holdTime", "modeIdx"}) {
            if (!isFiniteNumber(entry.value(QLatin1String(field))))
                return R::fail(QStringLiteral("%1 needs a number \"%2\"").arg(where, QLatin1String(field)));
        }
        SharedProfile profile;
        profile.temperature = int(roundHalfUp(saturated(entry.value(QStringLiteral("temperature")).toDouble())));
        profile.holdTime = int(roundHalfUp(saturated(entry.value(QStringLiteral("holdTime")).toDouble())));
        // Values are rounded after saturation, with no range check here.
        profile.modeIdx = int(roundHalfUp(saturated(entry.value(QStringLiteral("modeIdx")).toDouble())));
        const QJsonValue curve = entry.value(QStringLiteral("customCurve"));
        // A missing or null customCurve means no curve. Any other value must be a valid point
        // list, and its errors name it as, for example, argument[2].customCurve.
        if (!curve.isNull() && !curve.isUndefined()) {
            auto points = readPoints(command, QStringLiteral("%1[%2].customCurve").arg(argument).arg(i), curve);
            if (!points)
                return R::fail(points.error());
            profile.customCurve = points.value();
        }
        positions[i] = profile;
    }
    return R::ok(positions);
}

int readIndex(const QJsonValue& value) {
    return toIntSaturated(value.toDouble());
}

QJsonArray pointsJson(const Curve& curve) {
    QJsonArray list;
    for (const CurvePoint& point : curve)
        list.append(QJsonObject{{QStringLiteral("tempF"), point.tempF}, {QStringLiteral("timeSecs"), point.timeSecs}});
    return list;
}

QJsonArray violationsJson(const QList<RateViolation>& violations) {
    QJsonArray list;
    for (const RateViolation& v : violations)
        list.append(QJsonObject{{QStringLiteral("index"), v.index},
                                {QStringLiteral("kind"), v.kind},
                                {QStringLiteral("rate"), v.rate},
                                {QStringLiteral("limit"), v.limit}});
    return list;
}

QJsonObject boundsJson(const PointBounds& bounds) {
    // Shape: {"time": [low, high], "temp": [low, high]}.
    return {{QStringLiteral("time"), QJsonArray{bounds.timeLow, bounds.timeHigh}},
            {QStringLiteral("temp"), QJsonArray{bounds.tempLow, bounds.tempHigh}}};
}

QJsonArray decodedProfilesJson(const QList<DecodedProfile>& profiles) {
    QJsonArray list;
    for (const DecodedProfile& decoded : profiles) {
        QJsonObject entry{{QStringLiteral("slot"), decoded.slot},
                          {QStringLiteral("temperature"), decoded.profile.temperature},
                          {QStringLiteral("holdTime"), decoded.profile.holdTime},
                          {QStringLiteral("modeIdx"), decoded.profile.modeIdx}};
        // customCurve is omitted, not null, when the profile has none.
        if (decoded.profile.customCurve)
            entry.insert(QStringLiteral("customCurve"), pointsJson(*decoded.profile.customCurve));
        list.append(entry);
    }
    return list;
}

QJsonObject holdDurationsJson(const QMap<int, int>& durations) {
    QJsonObject object;
    // Same shape as the stored hold durations: profile numbers as string keys.
    for (auto it = durations.constBegin(); it != durations.constEnd(); ++it)
        object.insert(QString::number(it.key()), it.value());
    return object;
}

} // namespace vorpin::profiles
