/*
 * Edits and checks custom heat curves, which are lists of integer (temperature, time) points. Each
 * function takes a curve by const reference and returns a new value. The chart edits hand back the
 * input unchanged when they refuse. The two normalizeCurve overloads and rebuildCurve bring
 * outside data into range. Other functions report, bound or enforce the 10 °F/s rise and 3 °F/s
 * fall limits between neighbouring points. The slope and exceedsLimit helpers are shared, so the
 * stretch check and the violation list judge steepness the same way.
 */
#include "profiles/HeatCurve.h"

#include "profiles/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorpin::profiles {
namespace {

// A slope that is unchanged must never count as steeper (floating-point noise).
constexpr double STEEPER_TOLERANCE = 1e-9;

// Rounds and clamps both values: temperature into MIN_TEMP_F to MAX_TEMP_F, time into 0 to 90 s.
// Note the argument order is temperature first.
CurvePoint clampPoint(double tempF, double timeSecs) {
    return {roundClamp(tempF, MIN_TEMP_F, MAX_TEMP_F), roundClamp(timeSecs, 0, CURVE_MAX_TIME_SECS)};
}

// |dT| / dt of a segment, infinite when a temperature change has no time to happen in.
double slope(qint64 deltaTemp, qint64 deltaTime) {
    // Example: a 50 °F rise over 15 s gives 3.33 °F/s. The value is absolute, so the caller's sign
    // of deltaTemp decides which limit applies.
    if (deltaTime > 0)
        return double(std::llabs(deltaTemp)) / double(deltaTime);
    // A zero-length segment counts as flat (0) when the temperature is unchanged, else as
    // infinitely steep, which exceedsLimit always flags.
    return deltaTemp == 0 ? 0.0 : std::numeric_limits<double>::infinity();
}

bool exceedsLimit(qint64 deltaTemp, double rate) {
    // A flat segment never exceeds. Example: falling 20 °F in 5 s is 4 °F/s, over the 3 °F/s fall
    // limit.
    return (deltaTemp > 0 && rate > CURVE_MAX_RISE_PER_SEC) || (deltaTemp < 0 && rate > CURVE_MAX_FALL_PER_SEC);
}

// Point i's time when the curve is stretched to end at endTime.
int stretchedTime(const Curve& curve, int i, int endTime) {
    const int last = int(curve.size()) - 1;
    // The last point is set exactly rather than scaled, so rounding cannot leave it a second off
    // the wanted end.
    if (i == last)
        return endTime;
    // Proportional scaling: a point at 5 s of a 15 s curve stretched to 30 s moves to 10 s. The
    // last time must be non-zero.
    return toIntSaturated(double(curve[i].timeSecs) * endTime / double(curve[last].timeSecs));
}

// A stretch is refused when it squeezes a gap under 1 s or makes a segment steeper than it was
// beyond its rate limit (a segment that was already too steep may stay as steep).
bool stretchAllowed(const Curve& curve, int endTime) {
    // The first point is scaled too, so a point at 0 s stays at 0 s.
    qint64 previousTime = stretchedTime(curve, 0, endTime);
    for (int i = 1; i < curve.size(); ++i) {
        const qint64 time = stretchedTime(curve, i, endTime);
        const qint64 gap = time - previousTime;
        previousTime = time;
        // Example: squeezing points at 0, 5 and 10 s toward end 1 gives 0, 0 and 1, a zero gap.
        if (gap < CURVE_MIN_GAP_SECS)
            return false;
        const qint64 deltaTemp = qint64(curve[i].tempF) - curve[i - 1].tempF;
        const double before = slope(deltaTemp, qint64(curve[i].timeSecs) - curve[i - 1].timeSecs);
        const double after = slope(deltaTemp, gap);
        // Example with the default curve (400 °F at 0 s, 450 °F at 15 s): end 5 gives 10 °F/s, not
        // over the limit, so it is allowed. End 4 gives 12.5 °F/s, over the limit and steeper than
        // the original 3.33, so it is refused.
        if (exceedsLimit(deltaTemp, after) && after > before + STEEPER_TOLERANCE)
            return false;
    }
    return true;
}

} // namespace

Curve defaultCurve() {
    return {{400, 0}, {450, 15}};
}

Curve normalizeCurve(const QList<RawCurvePoint>& raw) {
    Curve out;
    for (const RawCurvePoint& point : raw) {
        // Points past the sixth are dropped, not merged.
        if (out.size() >= CURVE_MAX_POINTS)
            break;
        CurvePoint next = clampPoint(point.tempF, point.timeSecs);
        if (out.isEmpty()) {
            // The first kept point always starts at 0 s, whatever time it was stored with.
            next.timeSecs = 0;
        } else {
            // Times are forced to rise instead of being sorted: raw times 0, 0, 0 become 0, 1, 2,
            // and an earlier later time is pushed after its predecessor.
            next.timeSecs = std::max(next.timeSecs, out.last().timeSecs + CURVE_MIN_GAP_SECS);
            // clampPoint already caps time at 90, so this stops only after a point at 90 s; the
            // rest of the input is dropped.
            if (next.timeSecs > CURVE_MAX_TIME_SECS)
                break;
        }
        out.append(next);
    }
    // The first raw point is always kept, so only an empty input yields the default curve.
    return out.isEmpty() ? defaultCurve() : out;
}

Curve normalizeCurve(const Curve& curve) {
    QList<RawCurvePoint> raw;
    raw.reserve(curve.size());
    for (const CurvePoint& point : curve)
        raw.append({double(point.tempF), double(point.timeSecs)});
    // Routing integer points through the raw overload makes both overloads apply the same rules.
    return normalizeCurve(raw);
}

PointBounds pointBounds(const Curve& curve, int index, double candidateTime) {
    PointBounds bounds;
    // An index naming no point returns the unconstrained defaults.
    if (!isPointIndex(curve, index))
        return bounds;
    const bool hasPrevious = index > 0;
    const bool hasNext = index + 1 < curve.size();
    if (hasPrevious) {
        const CurvePoint& previous = curve[index - 1];
        // Each neighbour's own second is excluded, keeping the 1 s gap.
        bounds.timeLow = std::max(bounds.timeLow, previous.timeSecs + CURVE_MIN_GAP_SECS);
        // The gap is measured from the candidate time, not the point's current time. A candidate
        // before the neighbour gives gap 0, pinning the temperature to the neighbour's.
        const double gap = std::max(0.0, candidateTime - previous.timeSecs);
        // Example: previous point (400 °F, 0 s) and candidate 10 s: a rise allows up to 500 °F, a
        // fall down to 370 °F.
        bounds.tempHigh = std::min(bounds.tempHigh, previous.tempF + CURVE_MAX_RISE_PER_SEC * gap);
        bounds.tempLow = std::max(bounds.tempLow, previous.tempF - CURVE_MAX_FALL_PER_SEC * gap);
    }
    if (hasNext) {
        const CurvePoint& next = curve[index + 1];
        bounds.timeHigh = std::min(bounds.timeHigh, next.timeSecs - CURVE_MIN_GAP_SECS);
        const double gap = std::max(0.0, next.timeSecs - candidateTime);
        // Toward the next point the roles swap. Rising to next.tempF means starting no lower than
        // next minus 10 per second, and falling means starting no higher than next plus 3 per
        // second.
        bounds.tempLow = std::max(bounds.tempLow, next.tempF - CURVE_MAX_RISE_PER_SEC * gap);
        bounds.tempHigh = std::min(bounds.tempHigh, next.tempF + CURVE_MAX_FALL_PER_SEC * gap);
    }
    // When the two segments cannot both be met, the range collapses to the single value tempHigh
    // instead of being inverted.
    if (bounds.tempLow > bounds.tempHigh)
        bounds.tempLow = bounds.tempHigh;
    return bounds;
}

QList<RateViolation> findRateViolations(const Curve& curve) {
    QList<RateViolation> violations;
    for (int i = 1; i < curve.size(); ++i) {
        const qint64 gap = qint64(curve[i].timeSecs) - curve[i - 1].timeSecs;
        // Zero or negative gaps (duplicate or unsorted times) are skipped, not reported.
        if (gap <= 0)
            continue;
        const qint64 deltaTemp = qint64(curve[i].tempF) - curve[i - 1].tempF;
        const double rate = slope(deltaTemp, gap);
        // The reported index is the segment's first point, i - 1.
        if (deltaTemp > 0 && rate > CURVE_MAX_RISE_PER_SEC)
            violations.append({i - 1, QStringLiteral("rise"), rate, CURVE_MAX_RISE_PER_SEC});
        else if (deltaTemp < 0 && rate > CURVE_MAX_FALL_PER_SEC)
            violations.append({i - 1, QStringLiteral("fall"), rate, CURVE_MAX_FALL_PER_SEC});
    }
    return violations;
}

Curve capCurveRates(const Curve& curve) {
    Curve out;
    out.reserve(curve.size());
    // Clamping first means the rate pass works only on in-range values.
    for (const CurvePoint& point : curve)
        out.append(clampPoint(point.tempF, point.timeSecs));
    // Each capped point becomes the base of the next segment. Example: (400, 0), (500, 5), (600,
    // 10): the first rise is cut to 450, then 600 is cut to 500.
    for (int i = 1; i < out.size(); ++i) {
        const int gap = out[i].timeSecs - out[i - 1].timeSecs;
        if (gap <= 0)
            continue;
        const int first = out[i - 1].tempF;
        // The capped value lies between the base and the clamped original, so it stays within the
        // temperature range.
        if (out[i].tempF - first > CURVE_MAX_RISE_PER_SEC * gap)
            out[i].tempF = first + CURVE_MAX_RISE_PER_SEC * gap;
        else if (first - out[i].tempF > CURVE_MAX_FALL_PER_SEC * gap)
            out[i].tempF = first - CURVE_MAX_FALL_PER_SEC * gap;
    }
    return out;
}

Curve shiftCurve(const Curve& curve, int index, double targetTempF) {
    if (!isPointIndex(curve, index) || std::isnan(targetTempF))
        return curve;
    // The index check above guarantees at least one point, so both iterators refer to elements.
    const auto [lowest, highest] = std::minmax_element(
        curve.begin(), curve.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.tempF < b.tempF; });
    const double down = double(MIN_TEMP_F) - lowest->tempF;
    const double up = double(MAX_TEMP_F) - highest->tempF;
    // The wanted delta is clamped between down and up, so the whole curve moves without changing
    // shape. Example: temperatures 400 to 600, point 0 asked for 500: wanted +100, but up is 50,
    // so every point rises by 50.
    const double delta = std::max(down, std::min(up, roundHalfUp(targetTempF) - curve[index].tempF));
    if (delta == 0)
        return curve;
    Curve out = curve;
    for (CurvePoint& point : out)
        point.tempF += int(delta);
    return out;
}

Curve stretchCurve(const Curve& curve, double endTime) {
    // stretchedTime divides by the last time, hence the zero check.
    if (curve.size() < 2 || curve.last().timeSecs == 0 || std::isnan(endTime))
        return curve;
    // The reachable end times form an unbroken range around the current one (1 to 90 s at
    // most), so walking from it towards the wanted end time, one second at a time, stops where
    // clamping into that range would.
    const int from = curve.last().timeSecs;
    const int wanted = toIntSaturated(endTime);
    int end = from;
    // Walks one second at a time while each step is allowed. Example: the default curve (end 15)
    // asked for 2 stops at 5, because end 4 would rise 12.5 °F/s.
    while (end > wanted && end - 1 >= 1 && stretchAllowed(curve, end - 1))
        --end;
    while (end < wanted && end + 1 <= CURVE_MAX_TIME_SECS && stretchAllowed(curve, end + 1))
        ++end;
    if (end == from)
        return curve;
    Curve out = curve;
    for (int i = 0; i < out.size(); ++i)
        out[i].timeSecs = stretchedTime(curve, i, end);
    return out;
}

Curve addPoint(const Curve& curve) {
    if (curve.isEmpty() || curve.size() >= CURVE_MAX_POINTS)
        return curve;
    // The tail from the last point to 90 s is the first candidate gap.
    qint64 bestGap = qint64(CURVE_MAX_TIME_SECS) - curve.last().timeSecs;
    int bestStart = -1; // -1: the tail after the last point
    for (int m = 0; m + 1 < curve.size(); ++m) {
        const qint64 gap = qint64(curve[m + 1].timeSecs) - curve[m].timeSecs;
        // Strictly greater, so on a tie the tail, then the earliest inner gap, is kept.
        if (gap > bestGap) {
            bestGap = gap;
            bestStart = m;
        }
    }
    // A 1 s gap has no whole second inside it.
    if (bestGap < 2)
        return curve;
    // Example: the default curve's 75 s tail halves to 37.5, rounded to 38, so the new point is
    // (450, 53).
    const double half = roundHalfUp(bestGap / 2.0);
    Curve out = curve;
    if (bestStart < 0) {
        // A tail point copies the last temperature, giving a flat segment.
        out.append({curve.last().tempF, curve.last().timeSecs + int(half)});
        return out;
    }
    const CurvePoint& a = curve[bestStart];
    const CurvePoint& b = curve[bestStart + 1];
    // Linear interpolation at the new time: a 15 s gap from 400 to 450 puts it at 8 s and 400 +
    // 50·8/15 = 426.67, rounded to 427.
    const double temp = roundHalfUp(a.tempF + (double(b.tempF) - a.tempF) * (half / double(bestGap)));
    out.insert(bestStart + 1, {int(temp), a.timeSecs + int(half)});
    return out;
}

Curve insertPointAt(const Curve& curve, double timeSecs, double tempF) {
    if (curve.size() >= CURVE_MAX_POINTS)
        return curve;
    // The lower bound of 1 s keeps a new point off 0 s.
    int time = roundClamp(timeSecs, 1, CURVE_MAX_TIME_SECS);
    // The new point goes before the first point strictly later than it, so a click on an existing
    // point's second inserts after that point.
    const auto after =
        std::find_if(curve.begin(), curve.end(), [time](const CurvePoint& p) { return p.timeSecs > time; });
    const int index = int(after - curve.begin());
    // Example: points at 0 and 15 s with a click at 15 give index 2, a window of 16 to 90, and
    // time 16.
    const int low = index > 0 ? curve[index - 1].timeSecs + CURVE_MIN_GAP_SECS : 1;
    const int high = std::min(CURVE_MAX_TIME_SECS,
                              index < curve.size() ? curve[index].timeSecs - CURVE_MIN_GAP_SECS : CURVE_MAX_TIME_SECS);
    // Example: points at 4, 5 and 6 s with a click at 5 give low 6 and high 5, so nothing is
    // inserted.
    if (low > high)
        return curve;
    time = std::clamp(time, low, high);
    Curve out = curve;
    out.insert(index, {roundClamp(tempF, MIN_TEMP_F, MAX_TEMP_F), time});
    return out;
}

Curve removePoint(const Curve& curve, int index) {
    // Index 0 is refused, so the curve keeps its first point.
    if (curve.size() <= 2 || index <= 0 || index >= curve.size())
        return curve;
    Curve out = curve;
    out.removeAt(index);
    return out;
}

Curve rebuildCurve(const QList<double>& times, const QList<double>& temps) {
    // Entries of the longer list beyond the shorter one are dropped.
    const qsizetype count = std::min(times.size(), temps.size());
    Curve out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.append(clampPoint(temps[i], times[i]));
    return out;
}

} // namespace vorpin::profiles
