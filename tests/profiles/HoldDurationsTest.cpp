/*
 * Checks how hold durations are loaded, saved, reconciled with rig reports and pushed to the
 * device. HoldDurations reads its map from a KeyValueStore when it is built and writes the full
 * map back on each change. It uses a VirtualScheduler as its clock, so tests move time forward by
 * hand with advance(). HoldDurationPush reads durations and sends them through a ProfileOps.
 * RecordingOps stands in for ProfileOps and records only the hold-time writes.
 */
#include "profiles/HoldDurations.h"
#include "profiles/HoldDurationPush.h"
#include "profiles/ProfileOps.h"
#include "profiles/TestPrinters.h"
#include "runtime/KeyValueStore.h"
#include "runtime/VirtualScheduler.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

using namespace vorpin;
using namespace vorpin::profiles;

namespace {

using Map = QMap<int, int>;

// Builds a map with profiles 1 to 5, all set to the same number of seconds.
Map allProfiles(int seconds) {
    return {{1, seconds}, {2, seconds}, {3, seconds}, {4, seconds}, {5, seconds}};
}

Map storedMap(const KeyValueStore& store) {
    // Text that is not a JSON object gives an empty object here, so storedMap returns an empty
    // map.
    const QJsonObject object = QJsonDocument::fromJson(store.value(HOLD_DURATIONS_KEY).toUtf8()).object();
    Map map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key().toInt(), it->toInt());
    return map;
}

// Records the hold-time writes; the other operations are not used by the push.
class RecordingOps final : public ProfileOps {
public:
    QCoro::Task<bool> setProfileTemperature(int, int) override { co_return true; }
    QCoro::Task<bool> setProfileMode(int, int) override { co_return true; }
    // Writes are kept in call order as (seconds, profile); note that seconds is the first
    // parameter.
    QCoro::Task<bool> setHoldTime(int seconds, int profile) override {
        holdWrites.push_back({seconds, profile});
        co_return true;
    }
    QCoro::Task<bool> setProfileCustomCurve(int, Curve) override { co_return true; }
    ReportedProfile reportedProfile(int) const override { return {}; }

    std::vector<std::pair<int, int>> holdWrites; // (seconds, profile)
};

} // namespace

TEST(HoldDurations, StartsFromTheStoredMapOrTheOlderSingleValue) {
    struct Case {
        const char* name;
        std::optional<QString> map;
        std::optional<QString> legacy;
        Map expected;
    };
    // Stored-map values are clamped to 0..90 and rounded: 45.6 becomes 46 and -3 becomes 0. Keys
    // outside 1..5 and non-numbers are dropped, and only the listed profiles appear. The older
    // single value is clamped to 15..90 instead and applied to all five profiles. A value of 0 or
    // text with no leading number falls back to 30, while "45s" reads as 45. An unparsable map
    // falls back to the older value.
    const Case cases[] = {
        {"nothing stored", {}, {}, allProfiles(30)},
        {"older value below 15", {}, QStringLiteral("10"), allProfiles(15)},
        {"older value 0", {}, QStringLiteral("0"), allProfiles(30)},
        {"older value not a number", {}, QStringLiteral("abc"), allProfiles(30)},
        {"older value with a unit", {}, QStringLiteral("45s"), allProfiles(45)},
        {"older value negative", {}, QStringLiteral("-5"), allProfiles(15)},
        {"older value beyond 90", {}, QStringLiteral("500"), allProfiles(90)},
        {"stored map wins", QStringLiteral(R"({"1":20,"3":60})"), QStringLiteral("45"), Map{{1, 20}, {3, 60}}},
        {"stored map not json", QStringLiteral("{\"1\":"), QStringLiteral("40"), allProfiles(40)},
        {"stored map not an object", QStringLiteral("[1,2]"), {}, allProfiles(30)},
        {"bad entries skipped",
         QStringLiteral(R"({"1":"x","9":50,"2":45.6,"4":-3,"5":120})"),
         {},
         Map{{2, 46}, {4, 0}, {5, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore store;
        VirtualScheduler clock;
        if (c.map)
            store.set(HOLD_DURATIONS_KEY, *c.map);
        if (c.legacy)
            store.set(LEGACY_HOLD_DURATION_KEY, *c.legacy);
        const HoldDurations durations(store, clock);
        EXPECT_EQ(durations.all(), c.expected);
    }
}

TEST(HoldDurations, AProfileWithoutAnEntryHoldsThirtySeconds) {
    KeyValueStore store;
    VirtualScheduler clock;
    store.set(HOLD_DURATIONS_KEY, QStringLiteral(R"({"1":20})"));
    const HoldDurations durations(store, clock);
    EXPECT_EQ(durations.holdDuration(1), 20);
    // A missing entry reads as 30 through holdDuration, but storedHoldDuration reports it as
    // absent.
    EXPECT_EQ(durations.holdDuration(2), 30);
    EXPECT_EQ(durations.storedHoldDuration(2), std::nullopt);
}

TEST(HoldDurations, UpdatesAreSavedAndSurviveARestart) {
    KeyValueStore store;
    VirtualScheduler clock;
    int changes = 0;
    {
        HoldDurations durations(store, clock);
        durations.addChangeObserver([&] { ++changes; });
        durations.updateHoldDuration(2, 60);
        durations.updateHoldDuration(6, 50); // not a profile
        durations.updateHoldDuration(0, 50);
        durations.updateHoldDuration(3, 10); // callers clamp; a whole-profile write may go below 15
    }
    // Profiles 6 and 0 are rejected and do not notify the observer, so only two changes are
    // counted.
    EXPECT_EQ(changes, 2);
    Map expected = allProfiles(30);
    expected[2] = 60;
    expected[3] = 10;
    // A single update saves all five profiles, with untouched ones written as 30.
    EXPECT_EQ(storedMap(store), expected);
    EXPECT_EQ(HoldDurations(store, clock).all(), expected);
}

TEST(HoldDurations, RigReportsGiveWayToAFreshLocalEdit) {
    struct Case {
        const char* name;
        qint64 reportAfterMs;
        Map report;
        int expectedProfile2;
        bool changed;
    };
    // The edit at time 0 protects profile 2 for 5000 ms: a report at 4999 is ignored and one at
    // 5000 is accepted. Reports outside 15..90 are ignored. reconcile returns true, saves and
    // notifies once only when a value actually changes.
    const Case cases[] = {
        {"3 s after the edit", 3000, {{2, 45}}, 60, false},
        {"just inside the window", 4999, {{2, 45}}, 60, false},
        {"at 5 s", 5000, {{2, 45}}, 45, true},
        {"6 s after the edit", 6000, {{2, 45}}, 45, true},
        {"below 15 is ignored", 6000, {{2, 12}}, 60, false},
        {"above 90 is ignored", 6000, {{2, 91}}, 60, false},
        {"bounds are accepted", 6000, {{2, 15}}, 15, true},
        {"same value is no change", 6000, {{2, 60}}, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore store;
        VirtualScheduler clock;
        HoldDurations durations(store, clock);
        durations.updateHoldDuration(2, 60);
        int changes = 0;
        durations.addChangeObserver([&] { ++changes; });
        clock.advance(c.reportAfterMs);
        EXPECT_EQ(durations.reconcile(c.report), c.changed);
        EXPECT_EQ(durations.holdDuration(2), c.expectedProfile2);
        EXPECT_EQ(storedMap(store).value(2), c.expectedProfile2);
        EXPECT_EQ(changes, c.changed ? 1 : 0) << "saved only when something changed";
    }
}

TEST(HoldDurations, AnEditProtectsOnlyItsOwnProfile) {
    KeyValueStore store;
    VirtualScheduler clock;
    HoldDurations durations(store, clock);
    durations.updateHoldDuration(2, 60);
    clock.advance(1000);
    // Profile 2 is still protected 1 s after its edit, while profiles 1 and 3 accept the report
    // and profile 7 is ignored. reconcile still returns true.
    EXPECT_TRUE(durations.reconcile({{1, 40}, {2, 45}, {3, 90}, {7, 50}}));
    EXPECT_EQ(durations.all(), (Map{{1, 40}, {2, 60}, {3, 90}, {4, 30}, {5, 30}}));
}

TEST(HoldDurationPush, SendsTheActiveProfilesDurationOnConnectAndOnProfileChange) {
    KeyValueStore store;
    VirtualScheduler clock;
    store.set(HOLD_DURATIONS_KEY, QStringLiteral(R"({"1":20,"2":45,"3":60})"));
    HoldDurations durations(store, clock);
    RecordingOps ops;
    HoldDurationPush push(durations, ops);

    push.observe(false, 2); // not connected: nothing to send to
    EXPECT_TRUE(ops.holdWrites.empty());
    push.observe(true, 0); // connected, active profile not reported yet
    push.observe(true, 2); // now reported
    push.observe(true, 2); // unchanged
    push.observe(true, 1);
    push.observe(true, 4); // no entry for profile 4
    push.observe(false, 4);
    push.observe(true, 3); // reconnected on another profile
    push.observe(false, 3);
    push.observe(true, 3); // reconnected on the same profile
    EXPECT_EQ(ops.holdWrites, (std::vector<std::pair<int, int>>{{45, 2}, {20, 1}, {60, 3}, {60, 3}}));
}
