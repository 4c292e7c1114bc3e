#pragma once

#include "profiles/ProfileLimits.h"

#include <QList>
#include <QString>

namespace vorpin::profiles {

// One point of a custom heat curve: a temperature reached a number of seconds into a session.
struct CurvePoint {
    int tempF = 0;
    int timeSecs = 0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

using Curve = QList<CurvePoint>;

inline bool isPointIndex(const Curve& curve, int index) {
    return index >= 0 && index < curve.size();
}

// A point as it comes in from storage, a report or the page, before rounding and clamping.
struct RawCurvePoint {
    double tempF = 0;
    double timeSecs = 0;
};

inline constexpr int CURVE_MAX_TIME_SECS = 90;
inline constexpr int CURVE_MIN_GAP_SECS = 1;
inline constexpr int CURVE_MAX_POINTS = 6;
inline constexpr int CURVE_MAX_RISE_PER_SEC = 10; // the rig heats at most this fast
inline constexpr int CURVE_MAX_FALL_PER_SEC = 3;  // and cools at most this fast

// (400 °F, 0 s), (450 °F, 15 s)
Curve defaultCurve();

// Every operation below returns a new curve and accepts any list: empty, unsorted, values out
// of range, more than six points. An index that names no point leaves the curve unchanged.
// Point values may lie anywhere within +-1000000 (the page bridge saturates to that; reports and
// share codes stay far inside), so no arithmetic here can overflow.

// A valid curve from stored or reported points: at most six, the first at 0 s, times rising
// by at least 1 s up to 90 s, temperatures 250 to 650 °F. Rates are not touched. An empty
// result is the default curve.
Curve normalizeCurve(const QList<RawCurvePoint>& raw);
Curve normalizeCurve(const Curve& curve);

struct PointBounds {
    int timeLow = 0;
    int timeHigh = CURVE_MAX_TIME_SECS;
    double tempLow = MIN_TEMP_F;
    double tempHigh = MAX_TEMP_F;
};

// Where point `index` may go: between its neighbours in time, and at `candidateTime` only as hot
// or cold as both its segments allow within the rate limits (when that is possible at all).
PointBounds pointBounds(const Curve& curve, int index, double candidateTime);

struct RateViolation {
    int index;    // first point of the segment; both points count as flagged
    QString kind; // "rise" or "fall"
    double rate;  // °F per second, absolute
    int limit;
};

// Segments with a positive time gap that heat faster than 10 °F/s or cool faster than 3 °F/s.
QList<RateViolation> findRateViolations(const Curve& curve);

// Clamps every value to its range, then flattens each too steep segment to the limit, from the
// first segment on (each correction feeds into the next segment).
Curve capCurveRates(const Curve& curve);

// Moves the whole curve so point `index` gets round(targetTempF), as far as the lowest and
// highest points stay within 250 to 650 °F. Times do not change.
Curve shiftCurve(const Curve& curve, int index, double targetTempF);

// Scales all times so the last point lands on round(endTime), within the range of end times
// reachable from the current one without a gap under 1 s or a segment made steeper beyond
// its rate limit. Temperatures do not change.
Curve stretchCurve(const Curve& curve, double endTime);

// Inserts a point in the middle of the largest gap (the tail up to 90 s counts; on a tie the
// tail, then the earliest inner gap wins). Nothing at six points or when no gap is 2 s wide.
Curve addPoint(const Curve& curve);

// Inserts a point where the user double-clicked the chart: time rounded into 1 to 90 and fitted
// between its neighbours, temperature rounded into 250 to 650 °F (rates not applied).
Curve insertPointAt(const Curve& curve, double timeSecs, double tempF);

// Removes a point; refused for the first point and when the curve has two points or fewer.
Curve removePoint(const Curve& curve, int index);

// Pairs parallel lists (up to the shorter one) into points, each value rounded and clamped.
Curve rebuildCurve(const QList<double>& times, const QList<double>& temps);

} // namespace vorpin::profiles
