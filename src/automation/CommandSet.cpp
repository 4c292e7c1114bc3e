/*
 * Checks and describes the arguments of automation commands given as JSON values. wholeNumber,
 * modeCodeArgument and checkCurve turn raw values into ints, mode codes and curves, throwing
 * CommandRefusal with a readable message at the first problem. reduceName normalizes typed names
 * so they compare despite case and punctuation. describeCommand renders one line from an action
 * and its arguments without checking them, echoing values through valueText as the caller wrote
 * them.
 */
#include "automation/CommandSet.h"

#include "automation/CommandRefusal.h"
#include "profiles/HeatModes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace vorpin::automation {
namespace {

const QString MODE_CHOICES = QStringLiteral("mode must be one of: steady, ascent, descent, valley, hill, custom");

// A string such as "5" is not a number here; 5.0 passes and 5.5 fails.
bool isWholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number;
}

// A value as text the way a caller wrote it: numbers without a needless ".0", texts as they are.
QString valueText(const QJsonValue& value) {
    // Examples: 220.0 gives "220", 2.5 gives "2.5", 1e20 is past the 1e15 bound and takes the
    // shortest general form, and a list shows as "[list]" rather than its contents.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The bound keeps the cast to qint64 well inside that type's range.
        if (std::floor(number) == number && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QStringLiteral("[list]");
    case QJsonValue::Object:
        return QStringLiteral("[object]");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

profiles::CurvePoint checkPoint(const QJsonValue& entry, int index) {
    // Fields of an empty object read as undefined, so such an entry fails the temp check first.
    const QJsonObject point = entry.toObject(); // a null or non-object entry counts as empty
    const QString prefix = QStringLiteral("point %1 ").arg(index);
    // Temp is checked before time, so a point wrong in both reports its temp; messages read like
    // "point 3 temp must be a whole number from ...".
    const int temp = wholeNumber(point.value(QStringLiteral("temp")), profiles::MIN_TEMP_F, profiles::MAX_TEMP_F,
                                 prefix + QStringLiteral("temp"));
    const int time = wholeNumber(point.value(QStringLiteral("time")), 0, profiles::CURVE_MAX_TIME_SECS,
                                 prefix + QStringLiteral("time"));
    return {temp, time};
}

// k is the 1-based number of the later point. The gap is checked first, so the rate never divides
// by zero or a negative gap. Example: {400°F, 0s} to {500°F, 5s} gives rate 20.0, compared with
// CURVE_MAX_RISE_PER_SEC and reported as "20.0" if too high.
void checkSegment(const profiles::CurvePoint& from, const profiles::CurvePoint& to, int k) {
    const int gap = to.timeSecs - from.timeSecs;
    if (gap < profiles::CURVE_MIN_GAP_SECS)
        throw CommandRefusal(QStringLiteral("point %1 must come at least 1s after point %2").arg(k).arg(k - 1));
    const double rate = static_cast<double>(to.tempF - from.tempF) / gap;
    if (rate > profiles::CURVE_MAX_RISE_PER_SEC)
        throw CommandRefusal(QStringLiteral("point %1 to %2 rises %3°F/s; the heater can do 10°F/s")
                                 .arg(k - 1)
                                 .arg(k)
                                 .arg(oneDecimal(rate)));
    if (rate < -profiles::CURVE_MAX_FALL_PER_SEC)
        throw CommandRefusal(
            QStringLiteral("point %1 to %2 falls %3°F/s; it can cool 3°F/s").arg(k - 1).arg(k).arg(oneDecimal(-rate)));
}

QString onOff(const QJsonValue& args, const QString& what) {
    // Anything but a JSON true, including a missing key, reads as off, since arguments here are
    // not checked.
    const bool on = args.toObject().value(QStringLiteral("enabled")).toBool();
    return QStringLiteral("turned %1 %2").arg(what, on ? QStringLiteral("on") : QStringLiteral("off"));
}

} // namespace

std::optional<QString> modeKeyOfCode(int code) {
    if (const profiles::HeatMode* mode = profiles::heatModeByCode(code))
        return mode->key;
    return std::nullopt;
}

// Examples: "Ascent!" gives "ascent", "Hi-Lo 2" gives "hilo2". Letters outside a to z after
// lowering are dropped, and an empty text gives an empty result.
QString reduceName(const QString& text) {
    QString reduced;
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            reduced.append(c);
    }
    return reduced;
}

int modeCodeArgument(const QJsonValue& mode) {
    if (mode.isString()) {
        if (const profiles::HeatMode* known = profiles::heatModeByKey(reduceName(mode.toString())))
            return known->code;
    } else if (isWholeNumber(mode) && mode.toDouble() >= 0 && mode.toDouble() <= 255) {
        // In range first: converting a double like 1e300 to int is undefined.
        const int code = static_cast<int>(mode.toDouble());
        if (modeKeyOfCode(code))
            return code;
    }
    throw CommandRefusal(MODE_CHOICES);
}

// Both bounds are inclusive: with 0..100, 100 passes while 100.5, -1 and "50" are refused.
int wholeNumber(const QJsonValue& value, int low, int high, const QString& name) {
    if (!isWholeNumber(value) || value.toDouble() < low || value.toDouble() > high)
        throw CommandRefusal(QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(low).arg(high));
    return static_cast<int>(value.toDouble());
}

profiles::Curve checkCurve(const QJsonValue& points) {
    const QJsonArray list = points.toArray();
    // The count is checked before any point, then every point, then the first time, then every
    // segment, so the first failing rule in that order is reported.
    if (!points.isArray() || list.size() < 2 || list.size() > profiles::CURVE_MAX_POINTS)
        throw CommandRefusal(QStringLiteral("points must be a list of 2 to 6 {temp, time}"));
    profiles::Curve curve;
    for (int i = 0; i < list.size(); ++i)
        curve.append(checkPoint(list.at(i), i + 1));
    if (curve.first().timeSecs != 0)
        throw CommandRefusal(QStringLiteral("the first point's time must be 0"));
    // Example: two points both at time 0 stop at the gap check for point 2.
    for (int k = 2; k <= curve.size(); ++k)
        checkSegment(curve.at(k - 2), curve.at(k - 1), k);
    return curve;
}

// Arguments are echoed without checking, and an unrecognized action is answered with its own name.
QString describeCommand(const QString& action, const QJsonValue& args) {
    const QJsonObject a = args.toObject();
    const auto value = [&a](const char* name) { return valueText(a.value(QLatin1String(name))); };
    if (action == u"start")
        return QStringLiteral("started a session");
    if (action == u"stop")
        return QStringLiteral("stopped the session");
    if (action == u"add_time")
        return QStringLiteral("added 10s");
    if (action == u"quick_adjust")
        return a.value(QStringLiteral("direction")).toString() == u"down"
                   ? QStringLiteral("turned the session down 5°F")
                   : QStringLiteral("turned the session up 5°F");
    if (action == u"set_profile")
        return QStringLiteral("switched to profile %1").arg(value("profile"));
    if (action == u"set_temperature") {
        const QJsonValue profile = a.value(QStringLiteral("profile"));
        if (profile.isUndefined() || profile.isNull())
            return QStringLiteral("set to %1°F").arg(value("temp"));
        return QStringLiteral("set profile %1 to %2°F").arg(valueText(profile), value("temp"));
    }
    if (action == u"set_mode")
        return QStringLiteral("set mode to %1").arg(value("mode"));
    if (action == u"set_hold_time")
        return QStringLiteral("set hold time to %1s").arg(value("seconds"));
    if (action == u"set_curve")
        return QStringLiteral("changed the curve");
    if (action == u"set_light_mode")
        return QStringLiteral("set the light to %1").arg(value("mode"));
    if (action == u"set_brightness")
        return QStringLiteral("set brightness to %1%").arg(value("value"));
    if (action == u"set_stealth")
        return onOff(args, QStringLiteral("Advanced Stealth"));
    if (action == u"set_haptic")
        return onOff(args, QStringLiteral("haptics"));
    if (action == u"set_auto_off")
        return QStringLiteral("set auto off to %1m").arg(value("minutes"));
    return action;
}

} // namespace vorpin::automation
