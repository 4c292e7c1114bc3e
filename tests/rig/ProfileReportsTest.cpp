/*
 * Tests how the controller decodes profile, statistics, curve and serial notification reports into
 * the published rig state, and which of them reach the store. Each test links through the fixture,
 * feeds raw report bytes to handleNotificationData, then checks state(), the published patches and
 * the store. A report for the active profile also updates the matching current-profile field.
 * Reports that fail a length, closing-byte or range check leave both state and store unchanged.
 */
#include "RigFixture.h"
#include "RigTestJson.h"
#include "rig/RigStorage.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// A curve report of three points (°F, seconds); the Celsius bytes carry noise the decoder must not read.
QByteArray curveReport(int opcode, int profile, std::array<CurvePoint, 3> points) {
    // Header is opcode, length byte 19 and profile; three 5-byte points plus the closing opcode
    // give 3 + 15 + 1 = 19 bytes, matching the length byte.
    QByteArray b = bytes({opcode, 19, profile});
    for (const CurvePoint& p : points)
        b += bytes({p.tempF >> 8, p.tempF & 0xFF, 0xEE, 0xEE, p.timeSecs});
    b += bytes({opcode});
    return b;
}

} // namespace

TEST_F(RigTest, ProfileTemperatureReports) {
    linkAndReport(StatusFrame{.profile = 2});
    // The value is big-endian in bytes 3 and 4: 1 * 256 + 194 = 450. Profile 2 is the active one,
    // so targetTemp also becomes 450.
    service->handleNotificationData(bytes({0xA3, 6, 2, 1, 194, 0xA3}));
    // 2 * 256 + 138 = 650, recorded for profile 4 only because profile 4 is not active.
    service->handleNotificationData(bytes({0xA3, 6, 4, 2, 138, 0xA3}));
    service->handleNotificationData(bytes({0xA3, 6, 9, 0x13, 0x88, 0xA3})); // neither profile nor value limited
    // The a3 counters count every report, including the unlimited one for profile 9.
    EXPECT_TRUE(hasFields(state(), R"({"targetTemp":450,"a3ReceivedCount":3,"linkA3":3,
                                      "profileTemps":{"2":450,"4":650,"9":5000}})"));
    // The per-profile temperatures persist as a compact JSON object keyed by profile number.
    EXPECT_EQ(store.get(PROFILE_TEMPS_KEY), QStringLiteral("{\"2\":450,\"4\":650,\"9\":5000}"));
}

TEST_F(RigTest, ProfileModeReports) {
    linkAndReport(StatusFrame{.profile = 2, .mode = 161});
    // Profile 2 is active, so heatMode follows the report too.
    service->handleNotificationData(bytes({0xA5, 5, 2, 7, 0xA5})); // any code is taken
    service->handleNotificationData(bytes({0xA5, 5, 3, 209, 0xA5}));
    // Profiles 0 and 6 leave no entry, as the expected profileModes below shows.
    service->handleNotificationData(bytes({0xA5, 5, 0, 177, 0xA5}));
    service->handleNotificationData(bytes({0xA5, 5, 6, 177, 0xA5}));
    EXPECT_TRUE(hasFields(state(), R"({"heatMode":7,"profileModes":{"2":7,"3":209}})"));
    EXPECT_EQ(store.get(PROFILE_MODES_KEY), QStringLiteral("{\"2\":7,\"3\":209}"));

    // A mode write opens a window in which mode reports are dropped; 1999 ms later one still is,
    // and at 2000 ms it is taken.
    auto sent = start(core().writeModePacket(241));
    clock.advance(1999);
    service->handleNotificationData(bytes({0xA5, 5, 4, 193, 0xA5}));
    EXPECT_FALSE(state().profileModes.contains(4)) << "ignored right after a mode change";
    clock.advance(1);
    service->handleNotificationData(bytes({0xA5, 5, 4, 193, 0xA5}));
    EXPECT_EQ(state().profileModes.value(4), 193);
}

TEST_F(RigTest, HoldTimeReports) {
    linkAndReport(StatusFrame{.profile = 3});
    published.clear();
    // These four are expected to publish nothing: 0 s for profile 3, 91 s, and profiles 6 and 0.
    for (const QByteArray& ignored : {bytes({0xA7, 7, 3, 0, 0, 0, 0xA7}), bytes({0xA7, 7, 3, 0, 91, 0, 0xA7}),
                                      bytes({0xA7, 7, 6, 0, 30, 0, 0xA7}), bytes({0xA7, 7, 0, 0, 30, 0, 0xA7})})
        service->handleNotificationData(ignored);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(service->reportedProfiles().holdTimes, (ProfileValues{{3, 0}}))
        << "0 s stays out of the record but is the rig's word for a profile written with 0 s";
    service->handleNotificationData(bytes({0xA7, 7, 3, 1, 45, 0, 0xA7})); // the high byte is not read
    // The shorter 6-byte form carries the time in a single byte and is also accepted.
    service->handleNotificationData(bytes({0xA7, 6, 1, 0, 90, 0xA7}));
    // Profile 3 is active, so holdTime follows its 45 s.
    EXPECT_TRUE(hasFields(state(), R"({"holdTime":45,"profileHoldTimes":{"1":90,"3":45}})"));
    EXPECT_EQ(store.get(PROFILE_HOLD_TIMES_KEY), std::nullopt) << "not stored";
}

TEST_F(RigTest, StatisticsReportsAndTheirPlausibilityLimits) {
    link();
    // Favourite 1 * 256 + 224 = 480 °F; the usage report fills six of the seven stats fields.
    const QByteArray usage = bytes({0xA2, 19, 1, 224, 0, 0, 0, 12, 0, 3, 0, 40, 177, 0, 0, 0, 0, 30, 0xA2});
    // Total time 14 * 256 + 16 = 3600, from bytes 2 to 5 read big-endian.
    const QByteArray total = bytes({0xA2, 11, 0, 0, 14, 16, 0, 0, 0, 0, 0xA2});
    service->handleNotificationData(total);
    // Each report kind only overwrites its own fields, so the two can arrive in either order.
    EXPECT_EQ(state().stats, (RigStats{0, 0, 0, 0, 0, 0, 3600})) << "time alone: the rest 0";
    service->handleNotificationData(usage);
    EXPECT_EQ(state().stats, (RigStats{480, 12, 3, 40, 177, 30, 3600})) << "keeps the total time";
    // 28 * 256 + 32 = 7200 replaces only the time.
    service->handleNotificationData(bytes({0xA2, 11, 0, 0, 28, 32, 0, 0, 0, 0, 0xA2}));
    EXPECT_EQ(state().stats, (RigStats{480, 12, 3, 40, 177, 30, 7200})) << "keeps the other six";

    const RigStats kept = *state().stats;
    published.clear();
    // Each report breaks one rule and must be dropped without publishing or storing anything.
    const QByteArray rejected[] = {
        usage.left(18),                                                                 // 18 bytes
        usage.left(18) + bytes({0xA9}),                                                 // wrong closing byte
        bytes({0xA2, 19, 0, 199, 0, 0, 0, 12, 0, 3, 0, 40, 177, 0, 0, 0, 0, 30, 0xA2}), // favourite 199 °F
        bytes({0xA2, 19, 2, 189, 0, 0, 0, 12, 0, 3, 0, 40, 177, 0, 0, 0, 0, 30, 0xA2}), // favourite 701 °F
        bytes({0xA2, 19, 1, 224, 0, 0, 0, 0, 0, 3, 0, 40, 177, 0, 0, 0, 0, 30, 0xA2}),  // zero cycles
        bytes({0xA2, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0xA2}),                                // zero time
        bytes({0xA2, 11, 0x80, 0, 0, 1, 0, 0, 0, 0, 0xA2}),                             // negative time
        bytes({0xA2, 12, 0, 0, 14, 16, 0, 0, 0, 0, 0, 0xA2}),                           // 12 bytes
    };
    for (const QByteArray& report : rejected)
        service->handleNotificationData(report);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(state().stats, kept);
    // Statistics are never persisted, not even from the accepted reports above.
    EXPECT_FALSE(store.get(QStringLiteral("switch2_stats")).has_value());
}

TEST_F(RigTest, CurveReportsMergeWithThePresentCurve) {
    RigStatePatch p;
    // A five-point stored curve lets the test see which old points survive each merge.
    p.profileCustomCurves = ProfileCurves{{2, Curve{{300, 0}, {310, 10}, {320, 20}, {330, 30}, {340, 40}}}};
    setState(p);
    linkAndReport(StatusFrame{.profile = 2});

    // 0xAA supplies the head: its valid points take the place of the first three, and old points
    // from the fourth on stay.
    service->handleNotificationData(curveReport(0xAA, 2, {CurvePoint{400, 0}, {240, 10}, {420, 20}}));
    const Curve afterHead{{400, 0}, {420, 20}, {330, 30}, {340, 40}};
    EXPECT_EQ(state().profileCustomCurves.value(2), afterHead) << "240 °F dropped, old points from the fourth on kept";
    EXPECT_EQ(state().customCurve, afterHead);

    // 0xAB supplies the tail: the first three current points stay and the valid new points follow;
    // 651 °F and 91 s are dropped here.
    service->handleNotificationData(curveReport(0xAB, 2, {CurvePoint{650, 90}, {651, 10}, {500, 91}}));
    const Curve afterTail{{400, 0}, {420, 20}, {330, 30}, {650, 90}};
    EXPECT_EQ(state().profileCustomCurves.value(2), afterTail) << "first three kept, then the valid new points";

    // Zero points are dropped, so a profile with no stored curve gets a one-point curve.
    service->handleNotificationData(curveReport(0xAB, 5, {CurvePoint{250, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(state().profileCustomCurves.value(5), (Curve{{250, 0}}));
    EXPECT_EQ(state().customCurve, afterTail) << "another profile leaves the current curve alone";

    // Curve reports are still applied during a hold at 455.
    core().enterHold(455);
    service->handleNotificationData(curveReport(0xAA, 2, {CurvePoint{260, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(state().customCurve.value(0), (CurvePoint{260, 0})) << "hold does not block curves";
    EXPECT_EQ(store.get(PROFILE_CUSTOM_CURVES_KEY), std::nullopt) << "curves from reports are not stored";
}

TEST_F(RigTest, SerialReports) {
    struct Case {
        const char* what;
        QByteArray report;
        std::optional<QString> serial;
    };
    // The length byte counts the whole report and the text runs for length − 3 bytes, e.g. 10 − 3
    // = 7 for "12-3456" and 6 − 3 = 3 for "ABC".
    const Case cases[] = {
        {"well-formed", bytes({0xC3, 10, '1', '2', '-', '3', '4', '5', '6', 0xC3}), QStringLiteral("12-3456")},
        {"only control characters", bytes({0xC3, 6, 1, 2, 0x7F, 0xC3}), std::nullopt},
        {"length byte shorter than the report", bytes({0xC3, 6, 'A', 'B', 'C', 'D', 'E', 0xC3}), QStringLiteral("ABC")},
        {"length byte past the end", bytes({0xC3, 200, 'X', 'Y', 0xC3}), QStringLiteral("XY")},
        {"length byte below 3", bytes({0xC3, 1, 'X', 'Y', 0xC3}), std::nullopt},
        {"padded and trimmed", bytes({0xC3, 9, ' ', 'S', 'N', 0, 0, 0xC3}), QStringLiteral("SN")},
        {"too short for any text", bytes({0xC3, 3, 0xC3}), std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh controller and an empty store key for each case, so no serial carries over
        // between cases.
        service = std::make_unique<RigController>(clock, store, transport);
        store.remove(QStringLiteral("switch2_device_serial_switchgo"));
        link(QStringLiteral("switchgo"));
        service->handleNotificationData(c.report);
        EXPECT_EQ(service->device().getDeviceSerial(), c.serial) << c.what;
        EXPECT_EQ(state().linkSerial, c.serial) << c.what;
        // The store key is built from the linked model name.
        EXPECT_EQ(store.get(QStringLiteral("switch2_device_serial_switchgo")), c.serial) << c.what;
    }
}

TEST_F(RigTest, SerialWithoutAKnownModelIsStoredUnderUnknown) {
    // No link happened, so the model part of the key falls back to "unknown".
    service->handleNotificationData(bytes({0xC3, 6, 'S', 'N', '9', 0xC3}));
    EXPECT_EQ(store.get(QStringLiteral("switch2_device_serial_unknown")), QStringLiteral("SN9"));
}
