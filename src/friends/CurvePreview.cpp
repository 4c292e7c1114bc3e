/*
 * Turns a profile's settings into a heat curve and then into drawing data. previewPoints derives
 * clamped, time-sorted points, and previewNote flags a shape whose unclamped turn or end leaves
 * 250–650 °F. curvePreviewJson calls both with the same arguments and maps the points through
 * Frame into SVG path strings inside a fixed 320 × 168 box.
 */
#include "friends/CurvePreview.h"

#include "profiles/HeatModes.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace vorpin::friends {
namespace {

constexpr int MIN_F = 250;
constexpr int MAX_F = 650;
constexpr int MAX_S = 90;
constexpr double BOX_W = 320, BOX_H = 168, LEFT = 10, TOP = 12, INNER_W = 300, INNER_H = 144;

// Rounds half up before clamping, so 249.5 becomes 250 and 700.2 becomes 650.
int clampF(double f) {
    return std::clamp(static_cast<int>(std::floor(f + 0.5)), MIN_F, MAX_F);
}

int clampS(double s) {
    return std::clamp(static_cast<int>(std::floor(s + 0.5)), 0, MAX_S);
}

QString coord(double v) {
    return QString::number(v, 'f', 2);
}

// Maps seconds and °F into the plot area. Time 0 sits at LEFT and tmax at LEFT + INNER_W; 650 °F
// sits at TOP and 250 °F at the bottom, so 450 °F gives 12 + 0.5 × 144 = 84.
struct Frame {
    double tmax;
    double x(double t) const { return LEFT + t / tmax * INNER_W; }
    static double y(double f) { return TOP + (1 - (f - MIN_F) / (MAX_F - MIN_F)) * INNER_H; }
};

// Moves to the first point, then draws a line to each next one in the order given, so callers must
// pass time-sorted points.
QString linePath(const profiles::Curve& points, const Frame& frame) {
    QString path;
    for (qsizetype i = 0; i < points.size(); ++i)
        path += (i ? QStringLiteral(" L") : QStringLiteral("M")) + coord(frame.x(points[i].timeSecs)) + u' ' +
                coord(Frame::y(points[i].tempF));
    return path;
}

// Seven vertical lines split the width into sixths, and five horizontal ones mark 250, 350, 450,
// 550 and 650 °F.
QJsonArray gridJson() {
    QJsonArray lines;
    for (int i = 0; i <= 6; ++i) {
        const QString x = coord(LEFT + INNER_W * i / 6.0);
        lines.append(QStringLiteral("M%1 %2 L%1 %3").arg(x, coord(TOP), coord(TOP + INNER_H)));
    }
    for (int f = MIN_F; f <= MAX_F; f += 100) {
        const QString y = coord(Frame::y(f));
        lines.append(QStringLiteral("M%1 %2 L%3 %2").arg(coord(LEFT), y, coord(LEFT + INNER_W)));
    }
    return lines;
}

} // namespace

// Every shape starts at the clamped temperature at 0 s. With a 45 s hold, half is floor(22.5 +
// 0.5) = 23, so a hill from 600 °F peaks at 623 °F at 23 s. An ascent from 600 °F over 90 s ends
// at 650 °F, not 690.
profiles::Curve previewPoints(int modeCode, int temperature, int holdSeconds, const profiles::Curve& curve) {
    const int t = clampF(temperature);
    const int h = clampS(holdSeconds);
    const int half = static_cast<int>(std::floor(h / 2.0 + 0.5));
    // Ignores the hold time. The stable sort keeps points that share a time in their saved order,
    // and an empty curve yields one point.
    if (modeCode == profiles::MODE_CUSTOM) {
        profiles::Curve points;
        for (const profiles::CurvePoint& p : curve)
            points << profiles::CurvePoint{clampF(p.tempF), clampS(p.timeSecs)};
        std::stable_sort(points.begin(), points.end(),
                         [](const auto& a, const auto& b) { return a.timeSecs < b.timeSecs; });
        return points.isEmpty() ? profiles::Curve{{t, 0}} : points;
    }
    // A single point is shown by curvePreviewJson as the empty text.
    if (h == 0)
        return {{t, 0}};
    switch (modeCode) {
    case profiles::MODE_ASCENT:
        return {{t, 0}, {clampF(t + h), h}};
    case profiles::MODE_DESCENT:
        return {{t, 0}, {clampF(t - h), h}};
    case profiles::MODE_HILL:
        return {{t, 0}, {clampF(t + half), half}, {t, h}};
    case profiles::MODE_VALLEY:
        return {{t, 0}, {clampF(t - half), half}, {t, h}};
    default:
        return {{t, 0}, {t, h}};
    }
}

// Tests the raw temperature with the clamped hold. An ascent from 600 °F over 60 s reaches 660 and
// gets the cap text, while a hill over 60 s reaches only 630 and gets none.
std::optional<QString> previewNote(int modeCode, int temperature, int holdSeconds) {
    const int h = clampS(holdSeconds);
    if (h == 0)
        return std::nullopt;
    const int half = static_cast<int>(std::floor(h / 2.0 + 0.5));
    const QString capped = QStringLiteral("Capped at 650°F (rig max)");
    const QString bottoms = QStringLiteral("Bottoms out at 250°F (rig min)");
    switch (modeCode) {
    case profiles::MODE_ASCENT:
        return temperature + h > MAX_F || temperature + h < MIN_F ? std::optional(capped) : std::nullopt;
    case profiles::MODE_HILL:
        return temperature + half > MAX_F || temperature + half < MIN_F ? std::optional(capped) : std::nullopt;
    case profiles::MODE_DESCENT:
        return temperature - h > MAX_F || temperature - h < MIN_F ? std::optional(bottoms) : std::nullopt;
    case profiles::MODE_VALLEY:
        return temperature - half > MAX_F || temperature - half < MIN_F ? std::optional(bottoms) : std::nullopt;
    default:
        return std::nullopt;
    }
}

QJsonObject curvePreviewJson(int modeCode, int temperature, int holdSeconds, const profiles::Curve& curve, int height,
                             bool compact, const QString& gradientId) {
    const profiles::Curve points = previewPoints(modeCode, temperature, holdSeconds, curve);
    const auto note = previewNote(modeCode, temperature, holdSeconds);
    QJsonObject out{
        {QStringLiteral("height"), height},
        {QStringLiteral("compact"), compact},
        {QStringLiteral("note"), note ? QJsonValue(*note) : QJsonValue::Null},
    };
    if (points.size() < 2) {
        out.insert(QStringLiteral("empty"), QStringLiteral("No curve saved yet"));
        return out;
    }
    // Starting at 1 keeps Frame from dividing by zero when every point sits at 0 s.
    double tmax = 1;
    for (const auto& p : points)
        tmax = std::max<double>(tmax, p.timeSecs);
    const Frame frame{tmax};
    const QString line = linePath(points, frame);
    const QString bottom = coord(TOP + INNER_H);
    // Follows the line, drops to the bottom under the last point, runs back under the first and
    // closes, which fills the region below the curve.
    const QString area = line + QStringLiteral(" L") + coord(frame.x(points.last().timeSecs)) + u' ' + bottom +
                         QStringLiteral(" L") + coord(frame.x(points.first().timeSecs)) + u' ' + bottom +
                         QStringLiteral(" Z");
    QJsonArray circles;
    if (!compact)
        for (const auto& p : points)
            circles.append(QJsonObject{{QStringLiteral("cx"), coord(frame.x(p.timeSecs))},
                                       {QStringLiteral("cy"), coord(Frame::y(p.tempF))}});
    const auto n = points.size();
    out.insert(QStringLiteral("empty"), QJsonValue::Null);
    out.insert(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(BOX_W).arg(BOX_H));
    out.insert(QStringLiteral("label"),
               n == 1 ? QStringLiteral("Heat curve, 1 point") : QStringLiteral("Heat curve, %1 points").arg(n));
    out.insert(QStringLiteral("gradientId"), gradientId);
    out.insert(QStringLiteral("grid"), compact ? QJsonArray() : gridJson());
    out.insert(QStringLiteral("line"), line);
    out.insert(QStringLiteral("area"), area);
    out.insert(QStringLiteral("circles"), circles);
    return out;
}

} // namespace vorpin::friends
