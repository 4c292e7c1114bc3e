/*
 * Formats a shared profile as the one-line detail the share screens show. It also converts between
 * the values of a rig profile and its share form. Mode codes and share indices are translated in
 * both directions with the HeatModes helpers. Imported curves have their rates capped before they
 * reach the rig.
 */
#include "profiles/ShareDetail.h"

#include "profiles/HeatModes.h"

#include <QStringList>

namespace vorpin::profiles {

namespace {

QString temperatureText(int tempF, TemperatureUnit unit) {
    if (unit == TemperatureUnit::Celsius)
        return QString::number(fahrenheitToHalfCelsius(tempF)) + QStringLiteral("°C");
    return QString::number(tempF) + QStringLiteral("°F");
}

QString curveText(const Curve& curve, TemperatureUnit unit) {
    QStringList points;
    // Points below 250 °F or with negative times are left out. If every point is left out, the
    // brackets appear empty.
    for (const CurvePoint& point : curve)
        if (point.tempF >= MIN_TEMP_F && point.timeSecs >= 0)
            points.append(QStringLiteral("%1/%2s").arg(temperatureText(point.tempF, unit)).arg(point.timeSecs));
    return points.join(QStringLiteral(", "));
}

} // namespace

QString shareDetailText(const SharedProfile& profile, TemperatureUnit unit) {
    const int code = modeCodeOfShareIndex(profile.modeIdx);
    // A share index whose mode code has no heat mode is shown under Steady's name.
    QString mode = heatModeByCode(code) ? modeName(code) : modeName(MODE_STEADY);
    if (code == MODE_CUSTOM && profile.customCurve && !profile.customCurve->isEmpty())
        mode += QStringLiteral(" [%1]").arg(curveText(*profile.customCurve, unit));
    return QStringLiteral("%1 · %2 · %3s").arg(temperatureText(profile.temperature, unit), mode).arg(profile.holdTime);
}

SharedProfile sharedProfileOf(int temperature, int modeCode, int holdTime, const std::optional<Curve>& curve) {
    return {.temperature = temperature,
            .holdTime = holdTime,
            .modeIdx = shareIndexOfMode(modeCode),
            .customCurve = modeCode == MODE_CUSTOM ? curve : std::nullopt};
}

ShareImport shareImportOf(const SharedProfile& profile) {
    const int code = modeCodeOfShareIndex(profile.modeIdx);
    if (code == MODE_CUSTOM && profile.customCurve)
        return {code, capCurveRates(*profile.customCurve)};
    return {code, std::nullopt};
}

} // namespace vorpin::profiles
