/*
 * Checks the heat-curve functions against hand-worked tables and against a seeded stream of random
 * point lists. Each TEST builds a table of inputs and expected curves, runs the function under
 * test and prints failures through show(), so a mismatch shows the curve as text. isValid restates
 * the editor's invariants without using the module, so the random test can check that
 * normalizeCurve, capCurveRates and the editing operations keep them. The random source has a
 * fixed seed, so every run draws the same 3000 lists and any failure can be reproduced.
 */
#include "profiles/HeatCurve.h"
#include "profiles/TestPrinters.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vorpin::profiles;

namespace {

// Writes one parenthesised temperature,time pair per point, in curve order. An empty curve gives
// an empty string. It is used only in failure messages.
std::string show(const Curve& curve) {
    std::string text;
    for (const CurvePoint& p : curve)
        text += "(" + std::to_string(p.tempF) + "," + std::to_string(p.timeSecs) + ")";
    return text;
}

// What the editor keeps: 1 to 6 points, first at 0 s, rising by at least 1 s up to 90 s,
// temperatures within 250 to 650 °F.
bool isValid(const Curve& curve) {
    // The size checks come first because || short-circuits: an empty curve is rejected before
    // curve[0] is read.
    if (curve.isEmpty() || curve.size() > CURVE_MAX_POINTS || curve[0].timeSecs != 0)
        return false;
    for (int i = 0; i < curve.size(); ++i) {
        if (curve[i].tempF < MIN_TEMP_F || curve[i].tempF > MAX_TEMP_F || curve[i].timeSecs > CURVE_MAX_TIME_SECS)
            return false;
        // Each time must be at least 1 s after the previous one, so equal or falling times fail.
        // For example, times 0, 5, 5 fail at index 2.
        if (i > 0 && curve[i].timeSecs < curve[i - 1].timeSecs + 1)
            return false;
    }
    return true;
}

struct Random {
    // A fixed seed makes the drawn lists the same on every run.
    QRandomGenerator gen{20240611};
    // Both ends are included: bounded(n) yields 0 to n-1, so between(0, 9) draws from 10 values, 0
    // to 9. For the widest range used, between(-1000000, 1000000) asks bounded for 2000001 values,
    // which fits in quint32.
    int between(int low, int high) { return low + int(gen.bounded(quint32(high - low + 1))); }
    // Any list: empty, unsorted, out of range, too long, sometimes far out.
    Curve anyCurve() {
        Curve curve;
        // Sizes reach 9, past the six-point cap that the normalize cases show, so the truncation
        // paths are exercised.
        const int size = between(0, 9);
        for (int i = 0; i < size; ++i) {
            // About one point in 21 gets values up to ±1000000. The rest lie just outside the
            // 250–650 °F and 0–90 s ranges, so clamping is hit often.
            const bool far = between(0, 20) == 0;
            curve.append({far ? between(-1000000, 1000000) : between(150, 750),
                          far ? between(-1000000, 1000000) : between(-10, 130)});
        }
        return curve;
    }
};

} // namespace

TEST(HeatCurve, NormalizeMakesAValidCurve) {
    struct Case {
        const char* name;
        QList<RawCurvePoint> in;
        Curve out;
    };
    // Worked traces. Times 5, 5, 3 become 0, 5, 6: the first time is forced to 0 and each later
    // time is raised to one past the previous. After the point at 90, the next point would need
    // 91, so it and everything after it are dropped. In the rounding case, 900.4 clamps to 650,
    // 30.5 rounds to 31 and 40.49 rounds to 40. A rise of 400 °F in 1 s is kept, because
    // normalizing does not cap rates.
    const Case cases[] = {
        {"times pushed apart", {{300, 5}, {310, 5}, {320, 3}}, {{300, 0}, {310, 5}, {320, 6}}},
        {"stops at a point past 90",
         {{400, 0}, {410, 89}, {420, 90}, {430, 10}, {440, 95}},
         {{400, 0}, {410, 89}, {420, 90}}},
        {"empty gives the default", {}, {{400, 0}, {450, 15}}},
        {"values rounded and clamped", {{100, -5}, {900.4, 30.5}, {300.5, 40.49}}, {{250, 0}, {650, 31}, {301, 40}}},
        {"negative halves round up", {{-0.5, 0}, {260.5, 2.5}}, {{250, 0}, {261, 3}}},
        {"at most six",
         {{300, 0}, {310, 1}, {320, 2}, {330, 3}, {340, 4}, {350, 5}, {360, 6}},
         {{300, 0}, {310, 1}, {320, 2}, {330, 3}, {340, 4}, {350, 5}}},
        {"rates untouched", {{250, 0}, {650, 1}}, {{250, 0}, {650, 1}}},
    };
    // normalizeCurve runs twice: once for the comparison and once for the message.
    for (const Case& c : cases)
        EXPECT_EQ(normalizeCurve(c.in), c.out) << c.name << ": " << show(normalizeCurve(c.in));
}

TEST(HeatCurve, RateViolations) {
    struct Case {
        Curve curve;
        QList<std::tuple<int, QString, double, int>> expected; // index, kind, rate, limit
    };
    // The limits follow from the expected tuples. A rise of 100 °F in 10 s is exactly 10 °F/s and
    // is not reported, while the same rise in 9 s is reported at the segment's start index. A fall
    // of 30 °F in 10 s is exactly 3 °F/s and passes, while a 31 °F fall gives 3.1 and is reported.
    // Only rates above the limit count.
    const Case cases[] = {
        {{{400, 0}, {500, 10}}, {}},
        {{{400, 0}, {500, 9}}, {{0, QStringLiteral("rise"), 100.0 / 9, 10}}},
        {{{500, 0}, {470, 10}}, {}},
        {{{500, 0}, {469, 10}}, {{0, QStringLiteral("fall"), 3.1, 3}}},
        {{{250, 0}, {650, 1}, {250, 2}}, {{0, QStringLiteral("rise"), 400, 10}, {1, QStringLiteral("fall"), 400, 3}}},
        {{{400, 5}, {600, 5}, {300, 4}}, {}}, // no positive time gap: nothing to measure
        {{}, {}},
    };
    for (const Case& c : cases) {
        QList<std::tuple<int, QString, double, int>> got;
        for (const RateViolation& v : findRateViolations(c.curve))
            got.append({v.index, v.kind, v.rate, v.limit});
        EXPECT_EQ(got, c.expected) << show(c.curve);
    }
}

TEST(HeatCurve, CapRatesFlattensEachSteepSegmentInOrder) {
    // Worked traces. 300→500 in 10 s is cut to 10 °F/s, so the end becomes 400. 600→300 in 20 s is
    // held to 3 °F/s, so the end becomes 540. In the chained case the second segment is measured
    // from the corrected 400, so 600 becomes 500. In the clamped case, 400 °F over 90 s is below
    // the limit, so nothing more changes. The equal-time case keeps its first time at 5.
    const std::pair<Curve, Curve> cases[] = {
        {{{300, 0}, {500, 10}}, {{300, 0}, {400, 10}}},
        {{{600, 0}, {300, 20}}, {{600, 0}, {540, 20}}},
        {{{300, 0}, {500, 10}, {600, 20}}, {{300, 0}, {400, 10}, {500, 20}}}, // the first correction feeds the next
        {{{100, -5}, {900, 200}}, {{250, 0}, {650, 90}}},                     // clamped first
        {{{300, 5}, {600, 5}}, {{300, 5}, {600, 5}}},                         // no time gap: left alone
        {{}, {}},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(capCurveRates(in), out) << show(in);
        // Whatever capCurveRates returns must show no rate violations.
        EXPECT_TRUE(findRateViolations(capCurveRates(in)).isEmpty()) << show(in);
    }
}

TEST(HeatCurve, PointBounds) {
    struct Case {
        const char* name;
        Curve curve;
        int index;
        double time;
        PointBounds expected;
    };
    // Expected fields are timeLow, timeHigh, tempLow, tempHigh, with the given time used in place
    // of the point's own time. Middle point: from 400 at 0 over 10 s the range is 370..500, and to
    // 450 at 20 over 10 s it is 350..480, so the intersection is 370..480. When the lower bound
    // passes the upper, the low is pulled down to the high. In the impossible case, the previous
    // point gives at least 597 but the next point allows at most 253, so both bounds are 253.
    const Case cases[] = {
        {"middle point", {{400, 0}, {500, 10}, {450, 20}}, 1, 10, {1, 19, 370, 480}},
        {"middle point moved later", {{400, 0}, {500, 10}, {450, 20}}, 1, 15, {1, 19, 400, 465}},
        {"first point", {{400, 0}, {500, 10}}, 0, 0, {0, 9, 400, 530}},
        {"last point", {{400, 0}, {500, 10}}, 1, 30, {1, 90, 310, 650}},
        {"before the previous point counts as no gap", {{400, 10}, {500, 20}}, 1, 5, {11, 90, 400, 400}},
        {"impossible: lower bound meets the upper", {{600, 0}, {400, 1}, {250, 2}}, 1, 1, {1, 1, 253, 253}},
        {"no such point", {{400, 0}}, 3, 10, {0, 90, 250, 650}},
        {"empty", {}, 0, 10, {0, 90, 250, 650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointBounds b = pointBounds(c.curve, c.index, c.time);
        EXPECT_EQ(b.timeLow, c.expected.timeLow);
        EXPECT_EQ(b.timeHigh, c.expected.timeHigh);
        EXPECT_DOUBLE_EQ(b.tempLow, c.expected.tempLow);
        EXPECT_DOUBLE_EQ(b.tempHigh, c.expected.tempHigh);
    }
}

TEST(HeatCurve, ShiftMovesTheWholeCurveWithinRange) {
    struct Case {
        Curve in;
        int index;
        double target;
        Curve out;
    };
    // The whole curve moves by target minus the chosen point's temperature, limited so that no
    // point leaves 250..650. For example, 640 can rise only 10 toward 670, so both points move by
    // 10. The shift is rounded: 20.5 becomes 21 and 0.4 becomes 0. An index outside the curve
    // leaves it unchanged.
    const Case cases[] = {
        {{{600, 0}, {640, 10}}, 1, 670, {{610, 0}, {650, 10}}}, // 30 asked, 10 possible
        {{{260, 0}, {300, 5}}, 1, 200, {{250, 0}, {290, 5}}},
        {{{400, 0}, {450, 15}}, 0, 420.5, {{421, 0}, {471, 15}}},
        {{{400, 0}, {450, 15}}, 0, 400.4, {{400, 0}, {450, 15}}},
        {{{400, 0}, {450, 15}}, 2, 500, {{400, 0}, {450, 15}}},
        {{{400, 0}, {450, 15}}, -1, 500, {{400, 0}, {450, 15}}},
        {{}, 0, 500, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shiftCurve(c.in, c.index, c.target), c.out) << show(c.in) << " to " << c.target;
}

TEST(HeatCurve, StretchStaysWithinTheReachableEndTimes) {
    struct Case {
        const char* name;
        Curve in;
        double end;
        Curve out;
    };
    // The expected values follow from scaling each time by newEnd/oldEnd and rounding. Shrinking
    // is refused if any segment would become steeper than both its rate limit and its current
    // slope. For example, an end of 19 gives 10 × 19/20 = 9.5, which rounds to 10 and keeps the 10
    // °F/s rise, while 18 would give 9. In the too-steep case, 29 keeps the first segment at 10 s,
    // so it is no steeper than before. A single point, or a last point at 0, leaves nothing to
    // scale.
    const Case cases[] = {
        {"shortest reachable is 19", {{400, 0}, {500, 10}, {500, 20}}, 15, {{400, 0}, {500, 10}, {500, 19}}},
        {"longer", {{400, 0}, {500, 10}, {500, 20}}, 40, {{400, 0}, {500, 20}, {500, 40}}},
        {"rounded end time", {{400, 0}, {500, 10}, {500, 20}}, 39.5, {{400, 0}, {500, 20}, {500, 40}}},
        {"exactly at the rise limit cannot shrink", {{400, 0}, {500, 10}}, 5, {{400, 0}, {500, 10}}},
        {"at the limit can grow", {{400, 0}, {500, 10}}, 20, {{400, 0}, {500, 20}}},
        {"not past 90", {{400, 0}, {450, 15}}, 200, {{400, 0}, {450, 90}}},
        {"down to the rise limit", {{400, 0}, {450, 15}}, 0, {{400, 0}, {450, 5}}},
        {"fall limit", {{600, 0}, {570, 10}, {570, 20}}, 15, {{600, 0}, {570, 10}, {570, 19}}},
        {"too steep already may stay as steep", {{400, 0}, {600, 10}, {600, 30}}, 0, {{400, 0}, {600, 10}, {600, 29}}},
        {"no gap under 1 s", {{400, 0}, {401, 1}, {402, 2}, {403, 3}}, 2, {{400, 0}, {401, 1}, {402, 2}, {403, 3}}},
        {"one point", {{400, 0}}, 30, {{400, 0}}},
        {"last point at 0", {{400, 0}, {410, 0}}, 30, {{400, 0}, {410, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stretchCurve(c.in, c.end), c.out) << c.name << ": " << show(stretchCurve(c.in, c.end));
}

TEST(HeatCurve, AddPointFillsTheLargestGap) {
    const std::pair<Curve, Curve> cases[] = {
        {{{400, 0}, {450, 15}}, {{400, 0}, {450, 15}, {450, 53}}},                       // tail gap of 75 s
        {{{400, 0}, {450, 45}, {500, 90}}, {{400, 0}, {426, 23}, {450, 45}, {500, 90}}}, // earliest of equal inner gaps
        {{{400, 0}, {450, 45}}, {{400, 0}, {450, 45}, {450, 68}}},                       // the tail wins a tie
        {{{400, 0}, {500, 3}, {600, 90}}, {{400, 0}, {500, 3}, {551, 47}, {600, 90}}},
        {{{400, 89}, {410, 90}}, {{400, 89}, {410, 90}}}, // no gap of 2 s
        {{{300, 0}, {310, 1}, {320, 2}, {330, 3}, {340, 4}, {350, 5}},
         {{300, 0}, {310, 1}, {320, 2}, {330, 3}, {340, 4}, {350, 5}}},
        {{}, {}},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(addPoint(in), out) << show(in) << " gave " << show(addPoint(in));
}

TEST(HeatCurve, InsertPointAtFitsBetweenNeighbours) {
    struct Case {
        const char* name;
        Curve in;
        double time, temp;
        Curve out;
    };
    const Curve base{{400, 0}, {450, 15}};
    // The time is rounded and clamped to 1..90, then pushed past any point it lands on. Because
    // 1.4 rounds to 1 and times 1 and 2 are taken, the "no room" case is left unchanged. The
    // temperature is only clamped.
    const Case cases[] = {
        {"between", base, 7.4, 420.6, {{400, 0}, {421, 7}, {450, 15}}},
        {"at the end", base, 50, 500, {{400, 0}, {450, 15}, {500, 50}}},
        {"time 0 becomes 1", base, 0, 400, {{400, 0}, {400, 1}, {450, 15}}},
        {"time past 90", base, 200, 400, {{400, 0}, {450, 15}, {400, 90}}},
        {"on a point's time moves after it", base, 15, 400, {{400, 0}, {450, 15}, {400, 16}}},
        {"temperature clamped, rates not applied", base, 1, 1000, {{400, 0}, {650, 1}, {450, 15}}},
        {"no room", {{400, 0}, {410, 1}, {420, 2}}, 1.4, 400, {{400, 0}, {410, 1}, {420, 2}}},
        {"six points",
         {{300, 0}, {310, 10}, {320, 20}, {330, 30}, {340, 40}, {350, 50}},
         60,
         400,
         {{300, 0}, {310, 10}, {320, 20}, {330, 30}, {340, 40}, {350, 50}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insertPointAt(c.in, c.time, c.temp), c.out)
            << c.name << ": " << show(insertPointAt(c.in, c.time, c.temp));
}

TEST(HeatCurve, RemovePointKeepsTheFirstAndTwoPoints) {
    const Curve three{{400, 0}, {450, 15}, {500, 30}};
    EXPECT_EQ(removePoint(three, 1), (Curve{{400, 0}, {500, 30}}));
    EXPECT_EQ(removePoint(three, 2), (Curve{{400, 0}, {450, 15}}));
    // Index 0 holds the first point at time 0, and indices 3 and -1 are outside the curve; all
    // leave the curve unchanged.
    for (int index : {0, 3, -1})
        EXPECT_EQ(removePoint(three, index), three) << index;
    EXPECT_EQ(removePoint(Curve{{400, 0}, {450, 15}}, 1), (Curve{{400, 0}, {450, 15}})) << "the second of two stays";
}

TEST(HeatCurve, RebuildRoundsAndClampsEachValue) {
    // Each value is rounded and clamped on its own. Points are neither sorted nor spaced, which is
    // why a time of 0 can follow 90.
    EXPECT_EQ(rebuildCurve({0, 10.5, 95, -3}, {249.5, 300.4, 700, 400}),
              (Curve{{250, 0}, {300, 11}, {650, 90}, {400, 0}}));
    EXPECT_EQ(rebuildCurve({0, 10}, {400}), (Curve{{400, 0}})) << "up to the shorter list";
}

// Any list goes into every operation without a crash (run under the sanitizers); the
// operations that promise a valid or rate-safe curve keep the promise.
TEST(HeatCurve, AnyListIsHandled) {
    Random random;
    for (int round = 0; round < 3000; ++round) {
        const Curve curve = random.anyCurve();
        const int index = random.between(-2, 10);
        // The value is a whole or half number from -200 to 1000.5, so rounding at .5 is reached.
        const double value = random.between(-200, 1000) + 0.5 * random.between(0, 1);
        const Curve normalized = normalizeCurve(curve);
        ASSERT_TRUE(isValid(normalized)) << show(curve) << " gave " << show(normalized);
        // The results of calls on the raw list are discarded; these calls only have to finish
        // without a crash.
        capCurveRates(curve);
        EXPECT_TRUE(isValid(capCurveRates(normalized)));
        EXPECT_TRUE(findRateViolations(capCurveRates(normalized)).isEmpty()) << show(normalized);
        findRateViolations(curve);
        pointBounds(curve, index, value);
        shiftCurve(curve, index, value);
        stretchCurve(curve, value);
        addPoint(curve);
        insertPointAt(curve, value, value);
        removePoint(curve, index);

        // On a valid curve the editing operations keep it valid.
        for (const Curve& edited :
             {shiftCurve(normalized, index, value), stretchCurve(normalized, value), addPoint(normalized),
              insertPointAt(normalized, value / 10, value), removePoint(normalized, index)})
            EXPECT_TRUE(isValid(edited)) << show(normalized) << " gave " << show(edited);
        // Stretching never makes a rate-safe curve violate.
        const Curve safe = capCurveRates(normalized);
        EXPECT_TRUE(findRateViolations(stretchCurve(safe, value / 10)).isEmpty()) << show(safe) << " to " << value / 10;
    }
}
