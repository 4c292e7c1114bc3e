/*
 * Tests how incoming status reports become the shared rig record. It covers field decoding and
 * clamping, firmware-dependent unit and offset handling, and echo windows in which recent local
 * commands outweigh late reports. It also covers the heating start and end edges, together with
 * the allowance, stealth brightness, hold and statistics requests hung on them. Most checks go
 * through hasFields, so only the fields named in each expectation are compared. The fake clock
 * places each report a set number of milliseconds after a marked stamp, which pins window edges to
 * the exact millisecond.
 */
#include "RigFixture.h"
#include "RigTestJson.h"
#include "rig/RigFrames.h"
#include "rig/RigStorage.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// These strings behave as in the writes tests: NEW_FIRMWARE passes the unit and offset check and
// OLD_FIRMWARE fails it.
const QString OLD_FIRMWARE = QStringLiteral("V1-250101");
const QString NEW_FIRMWARE = QStringLiteral("V2-261202");

} // namespace

// ---- Bytes to record, first report of a link (no echo window open)

TEST_F(RigTest, StatusReportFieldsLandInTheRecord) {
    // Each case holds the firmware to link with, the raw report bytes and the JSON of the fields
    // expected after handling it.
    struct Case {
        const char* what;
        std::optional<QString> firmware;
        QByteArray report;
        const char* expected;
    };
    // Reading the table: bytes(17) cuts the report, so charging and brightness beyond the end keep
    // their defaults (false, 100). From 18 bytes charging is read, but brightness is not. Celsius
    // reports (unit byte 12) convert 250 to 482, that is 250×9/5+32, unless the firmware is
    // OLD_FIRMWARE, which takes the number as °F. Only NEW_FIRMWARE keeps rigUnit "C", and a
    // string such as "1.0" converts like no firmware. A zero reading is not turned into 32.
    const Case cases[] = {
        {"every field", std::nullopt,
         StatusFrame{.profile = 2,
                     .lightMode = 9,
                     .heating = false,
                     .autoShutOff = 30,
                     .temp = 455,
                     .countdown = 41,
                     .haptic = false,
                     .extensions = 2,
                     .battery = 67,
                     .charging = true,
                     .brightness = 40}
             .bytes(),
         R"({"connected":true,"a9ReceivedCount":1,"profile":2,"lightMode":9,"heating":false,"autoShutOff":30,
             "temperature":455,"countdown":41,"haptic":false,"sessionExtend":2,"battery":67,"charging":true,
             "brightness":40,"rigUnit":"F","tempOffset":0})"},
        {"17 bytes: not charging, brightness kept", std::nullopt,
         StatusFrame{.charging = true, .brightness = 40}.bytes(17), R"({"charging":false,"brightness":100})"},
        {"18 bytes: charging, brightness kept", std::nullopt, StatusFrame{.charging = true, .brightness = 40}.bytes(18),
         R"({"charging":true,"brightness":100})"},
        {"longer than 19 bytes", std::nullopt, StatusFrame{.battery = 12}.bytes(24), R"({"battery":12})"},
        {"Celsius, no firmware date: converted", std::nullopt, StatusFrame{.temp = 250, .unit = 12}.bytes(),
         R"({"temperature":482,"rigUnit":"F"})"},
        {"Celsius, older firmware: taken as °F", OLD_FIRMWARE, StatusFrame{.temp = 250, .unit = 12}.bytes(),
         R"({"temperature":250,"rigUnit":"F"})"},
        {"Celsius, gated firmware: converted, unit C", NEW_FIRMWARE, StatusFrame{.temp = 250, .unit = 12}.bytes(),
         R"({"temperature":482,"rigUnit":"C"})"},
        {"Celsius zero stays zero", NEW_FIRMWARE, StatusFrame{.temp = 0, .unit = 12}.bytes(),
         R"({"temperature":0,"rigUnit":"C"})"},
        {"firmware without a date converts", QStringLiteral("1.0"), StatusFrame{.temp = 200, .unit = 12}.bytes(),
         R"({"temperature":392})"},
        {"any other unit byte is °F", NEW_FIRMWARE, StatusFrame{.temp = 480, .unit = 0}.bytes(),
         R"({"temperature":480,"rigUnit":"F"})"},
        {"offset 251 is -5 on gated firmware", NEW_FIRMWARE, StatusFrame{.offset = 251}.bytes(),
         R"({"tempOffset":-5})"},
        {"offset ignored on older firmware", OLD_FIRMWARE, StatusFrame{.offset = 251}.bytes(), R"({"tempOffset":0})"},
        {"offset ignored without firmware", std::nullopt, StatusFrame{.offset = 10}.bytes(), R"({"tempOffset":0})"},
        {"countdown 90 reaches the ceiling", std::nullopt, StatusFrame{.countdown = 90}.bytes(),
         R"({"sessionMaxReached":true})"},
        {"countdown 89 does not", std::nullopt, StatusFrame{.countdown = 89}.bytes(), R"({"sessionMaxReached":false})"},
        {"profile 0 is read as 1", std::nullopt, StatusFrame{.profile = 0, .mode = 177}.bytes(),
         R"({"profile":1,"profileModes":{"1":177}})"},
        {"profile above 5 is read as 5", std::nullopt, StatusFrame{.profile = 6, .mode = 177}.bytes(),
         R"({"profile":5,"profileModes":{"5":177}})"},
        {"profile 255 is read as 5", std::nullopt, StatusFrame{.profile = 255}.bytes(), R"({"profile":5})"},
        {"battery above 100 is 100", std::nullopt, StatusFrame{.battery = 101}.bytes(), R"({"battery":100})"},
        {"battery 255 is 100", std::nullopt, StatusFrame{.battery = 255}.bytes(), R"({"battery":100})"},
        {"battery 100 stays", std::nullopt, StatusFrame{.battery = 100}.bytes(), R"({"battery":100})"},
        {"battery 0 stays", std::nullopt, StatusFrame{.battery = 0}.bytes(), R"({"battery":0})"},
        {"brightness above 100 is 100", std::nullopt, StatusFrame{.brightness = 180}.bytes(), R"({"brightness":100})"},
        {"brightness 0 stays", std::nullopt, StatusFrame{.brightness = 0}.bytes(), R"({"brightness":0})"},
    };
    // More of the table: the offset byte is read as signed only on NEW_FIRMWARE (251 becomes -5),
    // otherwise it stays 0. Countdown 90 sets sessionMaxReached and 89 does not. Profile clamps to
    // 1..5, and profileModes is keyed by the clamped profile. Battery and brightness cap at 100.
    for (const Case& c : cases) {
        // Without this, a mode stored by an earlier case would show up in the next case's
        // profileModes.
        store.remove(PROFILE_MODES_KEY); // each case starts from a rig never seen before
        // A new controller per case resets its counters and stamps, so each report is the first of
        // its link and a9ReceivedCount is 1.
        service = std::make_unique<RigController>(clock, store, transport);
        link(QStringLiteral("switch2"), c.firmware);
        service->handleNotificationData(c.report);
        EXPECT_TRUE(hasFields(state(), c.expected)) << c.what;
    }
}

TEST_F(RigTest, AnOutOfRangeProfileByteSelectsTheNearestProfile) {
    // Profile 2 is reported first, so the later byte 77 is a real switch.
    linkAndReport(StatusFrame{.profile = 2});
    setState([] {
        RigStatePatch p;
        // Stored targets and curves exist only for profiles 2 and 5, so the expected target 600
        // can only come from the clamped profile.
        p.profileTemps = ProfileValues{{2, 450}, {5, 600}};
        p.profileCustomCurves = ProfileCurves{{5, Curve{{500, 0}, {550, 30}}}};
        return p;
    }());
    // 77 clamps to 5, and the switch brings profile 5's stored target and curve. No map entry is
    // created under 77.
    service->handleNotificationData(StatusFrame{.profile = 77}.bytes());
    EXPECT_TRUE(hasFields(state(), R"({"profile":5,"targetTemp":600,"customCurve":[{"tempF":500,"timeSecs":0},
                                       {"tempF":550,"timeSecs":30}]})"));
    EXPECT_FALSE(state().profileModes.contains(77));
}

TEST_F(RigTest, StatusReportIsPublishedAsOnePartialUpdate) {
    link();
    // The patches published while linking are dropped, so only the report's own patch is counted.
    published.clear();
    // One report yields exactly one patch, and that patch holds only what the report touched, so
    // untouched fields such as deviceType and profileTemps are absent.
    service->handleNotificationData(StatusFrame{.profile = 1, .mode = 177}.bytes());
    ASSERT_EQ(published.size(), 1u);
    const QJsonObject json = toJson(published[0]);
    EXPECT_FALSE(json.contains(QStringLiteral("deviceType")));
    EXPECT_FALSE(json.contains(QStringLiteral("profileTemps")));
    EXPECT_EQ(json.value(QStringLiteral("a9ReceivedCount")).toInt(), 1);
    EXPECT_EQ(json.value(QStringLiteral("profileModes")).toObject().value(QStringLiteral("1")).toInt(), 177);
}

TEST_F(RigTest, ShortOrUnknownReportsAreDroppedSilently) {
    link();
    published.clear();
    // The list holds an empty array, a lone 0xA9, a 16-byte status report and frames that begin
    // with other bytes. None of them publishes a patch or counts as the first settings report.
    for (const QByteArray& report :
         {QByteArray(), bytes({0xA9}), StatusFrame{}.bytes(16), bytes({0xA3, 5, 1, 1}), bytes({0xA5, 4, 1}),
          bytes({0xA7, 6, 1, 0, 30}), bytes({0x42, 3, 0x42}), bytes({0xAA, 19, 1, 1, 144}), bytes({0xC3, 2})})
        service->handleNotificationData(report);
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(core().settingsReceived());
}

// ---- Echo windows

TEST_F(RigTest, SettingsEchoKeepsFreshSettingsForItsWindow) {
    // NEW_FIRMWARE is used so the unit byte is honoured and rigUnit "C" can be kept.
    linkAndReport(StatusFrame{.lightMode = 26}, NEW_FIRMWARE);
    RigStatePatch unit;
    unit.rigUnit = QStringLiteral("C");
    setState(unit);
    // After linkAndReport the gate passes at once. The send marks the settings window that the
    // late report below falls into.
    auto sent = start(service->device().setBrightness(30));
    EXPECT_EQ(*sent, true);
    const StatusFrame late{.lightMode = 5, .autoShutOff = 60, .unit = 15, .haptic = false, .brightness = 90};

    // At 1499 ms the late report is still inside the settings window, so lightMode, autoShutOff,
    // haptic, brightness and rigUnit keep the record's values.
    clock.advance(1499);
    service->handleNotificationData(late.bytes());
    EXPECT_TRUE(hasFields(state(), R"({"lightMode":26,"autoShutOff":15,"haptic":true,"brightness":30,"rigUnit":"C"})"));

    // At 1500 ms the window has closed, and every settings field comes from the report, including
    // unit byte 15 read as F.
    clock.advance(1);
    service->handleNotificationData(late.bytes());
    EXPECT_TRUE(hasFields(state(), R"({"lightMode":5,"autoShutOff":60,"haptic":false,"brightness":90,"rigUnit":"F"})"));
}

TEST_F(RigTest, FirstStatusReportOfALinkIsNeverAnEcho) {
    link();
    // No report has arrived, so the settings frame waits at the gate and its window is not yet
    // marked.
    auto sent = start(service->device().setBrightness(30)); // waits at the gate
    // The first report is applied in full and opens the gate. The gate's next 50 ms poll then
    // sends the waiting frame.
    service->handleNotificationData(StatusFrame{.lightMode = 5, .brightness = 90}.bytes());
    EXPECT_TRUE(hasFields(state(), R"({"lightMode":5,"brightness":90})"));
    clock.advance(50);
    EXPECT_EQ(*sent, true);
}

TEST_F(RigTest, NothingIsAnEchoRightAfterStart) {
    // The clock starts near zero: an unset stamp must not look like a change made at time 0.
    clock.advance(100);
    // Neither report sits inside any window, so the second report's mode 177 and brightness 60
    // replace the first report's values.
    linkAndReport(StatusFrame{.profile = 2, .heating = false, .mode = 193, .brightness = 50});
    service->handleNotificationData(
        StatusFrame{.offset = 5, .profile = 2, .heating = false, .mode = 177, .brightness = 60}.bytes());
    EXPECT_TRUE(hasFields(state(), R"({"heating":false,"heatMode":177,"brightness":60,"profile":2})"));
}

TEST_F(RigTest, NudgeEchoKeepsTheOffset) {
    linkAndReport({}, NEW_FIRMWARE);
    RigStatePatch p;
    p.tempOffset = 15;
    setState(p);
    // Marking the stamp directly opens the nudge window without sending a frame. A report at 1499
    // ms keeps the record's offset of 15, and one at 1500 ms applies the reported offset of 10.
    stamps().lastNudgeAt.mark(clock.nowMs());
    clock.advance(1499);
    service->handleNotificationData(StatusFrame{.offset = 10}.bytes());
    EXPECT_EQ(state().tempOffset, 15);
    clock.advance(1);
    service->handleNotificationData(StatusFrame{.offset = 10}.bytes());
    EXPECT_EQ(state().tempOffset, 10);
}

TEST_F(RigTest, HeatCommandsOutweighReportsForHalfASecond) {
    struct Case {
        const char* what;
        // A pointer to member chooses which stamp each case marks.
        Stamp EchoStamps::*stamp;
        bool reportedBefore;
        StatusFrame report;
        qint64 after;
        const char* expected;
    };
    // Stop holds at 499 ms and lets go at 500 ms. Start holds at 300 ms and not at 600 ms. At 100
    // ms after add time, heating, countdown and extensions keep the record's values, so a reported
    // countdown of 90 does not set sessionMaxReached. By 500 ms all of them come from the report.
    const Case cases[] = {
        {"start, report off 300 ms later", &EchoStamps::lastStartAt, false, StatusFrame{.heating = false}, 300,
         R"({"heating":true})"},
        {"start, report off 600 ms later", &EchoStamps::lastStartAt, false, StatusFrame{.heating = false}, 600,
         R"({"heating":false})"},
        {"stop, report on 499 ms later", &EchoStamps::lastStopAt, true, StatusFrame{.heating = true}, 499,
         R"({"heating":false})"},
        {"stop, report on 500 ms later", &EchoStamps::lastStopAt, true, StatusFrame{.heating = true}, 500,
         R"({"heating":true})"},
        {"add time keeps heating, countdown and extensions", &EchoStamps::lastAddTimeAt, true,
         StatusFrame{.heating = false, .countdown = 90, .extensions = 0}, 100,
         R"({"heating":true,"countdown":50,"sessionExtend":3,"sessionMaxReached":false})"},
        {"after add time the report counts again", &EchoStamps::lastAddTimeAt, true,
         StatusFrame{.heating = true, .countdown = 90, .extensions = 4}, 500,
         R"({"heating":true,"countdown":90,"sessionExtend":4,"sessionMaxReached":true})"},
    };
    for (const Case& c : cases) {
        service = std::make_unique<RigController>(clock, store, transport);
        // The link reports countdown 40 and extensions 2, and the record is then set to 50 and 3.
        // This shows whether a field was kept from the record or taken from the report.
        linkAndReport(StatusFrame{.heating = c.reportedBefore, .countdown = 40, .extensions = 2});
        RigStatePatch session;
        session.heating = c.reportedBefore;
        session.countdown = 50;
        session.sessionExtend = 3;
        setState(session);
        (stamps().*c.stamp).mark(clock.nowMs());
        clock.advance(c.after);
        service->handleNotificationData(c.report.bytes());
        EXPECT_TRUE(hasFields(state(), c.expected)) << c.what;
    }
}

TEST_F(RigTest, LateReportAfterStartCountsAsEndEdgeWhenTheRigHadSaidHeating) {
    linkAndReport(StatusFrame{.heating = true, .countdown = 30});
    // The report comes 600 ms after start, outside its window. Because the previous report said
    // heating, the off report is an end edge, and 2000 ms later a request beginning with 0xB1 is
    // written.
    stamps().lastStartAt.mark(clock.nowMs());
    clock.advance(600);
    service->handleNotificationData(StatusFrame{.heating = false}.bytes());
    EXPECT_FALSE(state().heating);
    clock.advance(2000);
    ASSERT_EQ(transport.writes.size(), 1u) << "the end edge asked for statistics";
    EXPECT_EQ(static_cast<quint8>(transport.writes[0].value[0]), 0xB1);
}

TEST_F(RigTest, ProfileChosenByTheUserIsNotUndoneByALateReport) {
    RigStatePatch maps;
    maps.profileTemps = ProfileValues{{2, 420}, {3, 500}};
    maps.profileModes = ProfileValues{{2, 177}, {3, 209}};
    maps.profileCustomCurves = ProfileCurves{{2, Curve{{400, 0}}}, {3, Curve{{500, 10}}}};
    setState(maps);
    linkAndReport(StatusFrame{.profile = 3, .mode = 209});
    // What choosing profile 3 does: publish it and stamp the window.
    RigStatePatch chosen;
    chosen.profile = 3;
    chosen.targetTemp = 500;
    chosen.heatMode = 209;
    chosen.customCurve = Curve{{500, 10}};
    setState(chosen);
    // Inside the profile window a report naming profile 2 leaves profile, target, curve, mode and
    // the whole profile map as chosen, even at 1999 ms.
    stamps().profileChangedAt.mark(clock.nowMs());
    const RigState before = state();

    clock.advance(1999);
    service->handleNotificationData(StatusFrame{.profile = 2, .mode = 193}.bytes());
    EXPECT_EQ(state().profile, 3);
    EXPECT_EQ(state().targetTemp, 500);
    EXPECT_EQ(state().customCurve, before.customCurve);
    EXPECT_EQ(state().profileModes, before.profileModes);
    EXPECT_EQ(state().heatMode, 209);

    // A report naming the chosen profile is applied inside the window: its mode 161 becomes
    // heatMode and map entry 3.
    service->handleNotificationData(StatusFrame{.profile = 3, .mode = 161}.bytes());
    EXPECT_EQ(state().profile, 3);
    EXPECT_EQ(state().heatMode, 161) << "the chosen profile's report is applied";
    EXPECT_EQ(state().profileModes.value(3), 161);
}

TEST_F(RigTest, ReportedProfileSwitchBringsStoredTargetAndCurveButNotTheMode) {
    RigStatePatch maps;
    maps.profileTemps = ProfileValues{{4, 530}};
    maps.profileCustomCurves = ProfileCurves{{4, Curve{{450, 0}, {520, 40}}}};
    maps.customCurve = Curve{{300, 5}};
    setState(maps);
    linkAndReport(StatusFrame{.profile = 1, .mode = 161});
    service->handleNotificationData(StatusFrame{.profile = 1, .mode = 161}.bytes()); // the first only names the profile
    EXPECT_EQ(state().heatMode, 161);
    // The switch to profile 4 brings in its stored target 530 and curve. heatMode stays 161 until
    // the next report for profile 4, although the map records 193 at once.
    service->handleNotificationData(StatusFrame{.profile = 4, .mode = 193}.bytes());
    EXPECT_EQ(state().profile, 4);
    EXPECT_EQ(state().targetTemp, 530);
    EXPECT_EQ(state().customCurve, (Curve{{450, 0}, {520, 40}}));
    EXPECT_EQ(state().heatMode, 161) << "the mode follows with the next report";
    EXPECT_EQ(state().profileModes.value(4), 193);
    service->handleNotificationData(StatusFrame{.profile = 4, .mode = 193}.bytes());
    EXPECT_EQ(state().heatMode, 193);

    // Profile 5 has no stored target, so 530 stays. With no stored curve, the curve becomes empty
    // instead of keeping profile 4's.
    service->handleNotificationData(StatusFrame{.profile = 5, .mode = 0}.bytes());
    EXPECT_EQ(state().targetTemp, 530) << "no stored target for profile 5";
    EXPECT_EQ(state().customCurve, Curve{}) << "no stored curve: empty";
}

TEST_F(RigTest, ModeChangeWindowAndUnknownModeCodes) {
    linkAndReport(StatusFrame{.profile = 2, .mode = 177});
    // Sending the mode packet marks the mode-change window, so at 1999 ms the reported 177 neither
    // replaces heatMode 225 nor rewrites the map.
    auto sent = start(core().writeModePacket(225)); // stamps the window
    EXPECT_EQ(*sent, true);
    RigStatePatch p;
    p.heatMode = 225;
    setState(p);
    clock.advance(1999);
    service->handleNotificationData(StatusFrame{.profile = 2, .mode = 177}.bytes());
    EXPECT_EQ(state().heatMode, 225);
    EXPECT_EQ(state().profileModes.value(2), 177) << "unchanged since the first report";

    clock.advance(1);
    // Once the window has passed, 7 is not a mode code, so heatMode falls back to profile 2's
    // stored 177. A valid 241 is then applied and written to the store as a JSON object keyed by
    // profile.
    service->handleNotificationData(StatusFrame{.profile = 2, .mode = 7}.bytes());
    EXPECT_EQ(state().heatMode, 177) << "not a mode code: the stored mode of the profile";
    service->handleNotificationData(StatusFrame{.profile = 2, .mode = 241}.bytes());
    EXPECT_EQ(state().heatMode, 241);
    EXPECT_EQ(store.get(PROFILE_MODES_KEY), QStringLiteral("{\"2\":241}"));
}

TEST_F(RigTest, HoldKeepsModeTargetAndProfileMaps) {
    RigStatePatch maps;
    maps.profileTemps = ProfileValues{{3, 600}};
    setState(maps);
    linkAndReport(StatusFrame{.profile = 1, .heating = true, .mode = 193});
    // Hold fixes heatMode at 161 and the target at the given 455, whatever the report says, while
    // the profile map still takes the reported 209.
    core().enterHold(455);
    service->handleNotificationData(StatusFrame{.profile = 1, .heating = true, .mode = 209}.bytes());
    EXPECT_TRUE(hasFields(state(), R"({"holdActive":true,"heatMode":161,"targetTemp":455})"));
    EXPECT_EQ(state().profileModes.value(1), 209) << "the map still follows the rig";
    // These two frames also leave mode and target untouched while holding.
    service->handleNotificationData(bytes({0xA3, 6, 1, 2, 0, 0xA3}));
    service->handleNotificationData(bytes({0xA5, 5, 1, 177, 0xA5}));
    EXPECT_TRUE(hasFields(state(), R"({"heatMode":161,"targetTemp":455})"));
    // While holding, a switch to profile 3 updates the profile, but its stored target of 600 is
    // not brought in.
    service->handleNotificationData(StatusFrame{.profile = 3, .heating = true, .mode = 209}.bytes());
    EXPECT_EQ(state().profile, 3);
    EXPECT_EQ(state().targetTemp, 455) << "no stored target is brought in while holding";
}

// ---- Heating edges and what hangs on them

TEST_F(RigTest, StartEdgeSetsTheSessionAllowance) {
    struct Case {
        int holdTime;
        int countdown;
        int maxExtensions;
    };
    // In the table, hold time 30 gives 6 and countdown 45 gives 4. A nonzero hold time is used
    // over the countdown, so 90 with countdown 10 gives 0. A value of 95 gives 0, and both zero
    // gives 9.
    for (const Case& c :
         {Case{30, 0, 6}, Case{0, 45, 4}, Case{95, 0, 0}, Case{0, 95, 0}, Case{90, 10, 0}, Case{0, 0, 9}}) {
        service = std::make_unique<RigController>(clock, store, transport);
        linkAndReport(StatusFrame{.heating = false});
        RigStatePatch p;
        p.holdTime = c.holdTime;
        // sessionMaxReached is preset and the report carries 5 extensions, which shows that the
        // start edge resets both.
        p.sessionMaxReached = true;
        setState(p);
        service->handleNotificationData(
            StatusFrame{.heating = true, .countdown = c.countdown, .extensions = 5}.bytes());
        EXPECT_EQ(state().maxExtensions, c.maxExtensions)
            << "hold time " << c.holdTime << ", countdown " << c.countdown;
        EXPECT_EQ(state().sessionExtend, 0);
        EXPECT_FALSE(state().sessionMaxReached);
    }
}

TEST_F(RigTest, HeatingFlagOfThePreviousReportSurvivesAReconnect) {
    // The heating flag from before the unlink is kept. The new link's first report, with heating
    // off, is therefore an end edge, and a statistics request follows 2000 ms later.
    linkAndReport(StatusFrame{.heating = true});
    core().unlinkDevice();
    link();
    service->handleNotificationData(StatusFrame{.heating = false}.bytes());
    clock.advance(2000);
    EXPECT_EQ(transport.writes.size(), 1u) << "the first report of the new link ended the session";
}

TEST_F(RigTest, SessionEndAsksForStatisticsAfterTwoSeconds) {
    // The request waits 2000 ms after the end edge: nothing at 1999 ms, the time frame at 2000 ms.
    linkAndReport(StatusFrame{.heating = true});
    service->handleNotificationData(StatusFrame{.heating = false}.bytes());
    clock.advance(1999);
    EXPECT_TRUE(transport.writes.empty());
    clock.advance(1);
    ASSERT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(transport.writes[0].value, timeFrame(clock.localDateTime()));
}

TEST_F(RigTest, NewSessionCancelsThePendingStatisticsRequest) {
    linkAndReport(StatusFrame{.heating = true});
    service->handleNotificationData(StatusFrame{.heating = false}.bytes());
    clock.advance(1000);
    // A start edge 1000 ms after the end cancels the pending request, so nothing is written even
    // 5000 ms later.
    service->handleNotificationData(StatusFrame{.heating = true}.bytes());
    clock.advance(5000);
    EXPECT_TRUE(transport.writes.empty());
    service->handleNotificationData(StatusFrame{.heating = false}.bytes());
    clock.advance(1000);
    // A repeated off report is not an edge, so the timer from the end two lines up still fires
    // 2000 ms after that end.
    service->handleNotificationData(StatusFrame{.heating = false}.bytes()); // no edge: the timer keeps running
    clock.advance(1000);
    EXPECT_EQ(transport.writes.size(), 1u);
}

TEST_F(RigTest, StealthTurnsTheLightsUpForASessionAndOffAfterIt) {
    linkAndReport(StatusFrame{.heating = false, .brightness = 70});
    // In stealth mode a start edge publishes brightness 100 at once and writes a settings frame
    // with 100 in byte 13 and 170 in byte 10. The reported 20 is ignored.
    service->setStealthMode(true);
    service->handleNotificationData(StatusFrame{.heating = true, .brightness = 20}.bytes());
    EXPECT_EQ(state().brightness, 100) << "published at once";
    ASSERT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(static_cast<quint8>(transport.writes[0].value[13]), 100);
    EXPECT_EQ(static_cast<quint8>(transport.writes[0].value[10]), 170) << "with the session running";

    service->handleNotificationData(StatusFrame{.heating = true, .brightness = 20}.bytes());
    EXPECT_EQ(state().brightness, 100) << "reported brightness ignored in stealth";
    // The end edge sets brightness to 0 and writes a second settings frame.
    service->handleNotificationData(StatusFrame{.heating = false, .brightness = 20}.bytes());
    EXPECT_EQ(state().brightness, 0);
    ASSERT_EQ(transport.writes.size(), 2u);
    EXPECT_EQ(static_cast<quint8>(transport.writes[1].value[13]), 0);
}

TEST_F(RigTest, StealthBrightnessFailureIsOnlyLogged) {
    linkAndReport(StatusFrame{.heating = false});
    service->setStealthMode(true);
    // The stealth frame's write fails. Only a log line follows, and the start edge is still
    // recorded.
    transport.nextWrite(0, QStringLiteral("GATT write failed"));
    testing::internal::CaptureStderr();
    service->handleNotificationData(StatusFrame{.heating = true}.bytes());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("stealth brightness change failed"), std::string::npos) << log;
    EXPECT_TRUE(state().heating);
}

TEST_F(RigTest, RigEndingTheSessionEndsHoldAndRestoresModeAndTarget) {
    RigStatePatch p;
    p.profile = 3;
    p.heatMode = 209;
    p.targetTemp = 520;
    // The record is preset with the mode and target that hold will later restore.
    setState(p);
    linkAndReport(StatusFrame{.profile = 3, .heating = true, .mode = 209});
    core().enterHold(455);
    // 3000 ms takes the session end past hold's entry window; at 2999 ms it is still ignored, as a
    // later test shows.
    clock.advance(3000);
    published.clear();
    // An end edge during hold ends the hold. It restores mode 209 and target 520 and writes them
    // for profile 3 as a mode frame, then a temperature frame.
    service->handleNotificationData(StatusFrame{.profile = 3, .heating = false, .mode = 161}.bytes());

    EXPECT_TRUE(hasFields(state(), R"({"holdActive":false,"heatMode":209,"targetTemp":520})"));
    EXPECT_EQ(transport.writtenFrames(), (QList<QByteArray>{heatModeFrame(3, 209), temperatureFrame(3, 520)}));
    clock.advance(1999);
    // The restore marked the mode window, so a report 1999 ms later with mode 161 does not replace
    // 209.
    service->handleNotificationData(StatusFrame{.profile = 3, .heating = false, .mode = 161}.bytes());
    EXPECT_EQ(state().heatMode, 209) << "restoring the mode opened the mode-change window";
    // A session that ended in hold sends no statistics request, so the count stays at the two
    // restore writes.
    clock.advance(5000);
    EXPECT_EQ(transport.writes.size(), 2u) << "no statistics request for a session that ended in hold";
}

TEST_F(RigTest, HoldSurvivesASessionEndInsideItsEntryWindow) {
    linkAndReport(StatusFrame{.heating = true});
    core().enterHold(455);
    // At 2999 ms the end edge falls inside hold's entry window, so hold stays active and nothing
    // is written.
    clock.advance(2999);
    service->handleNotificationData(StatusFrame{.heating = false}.bytes());
    EXPECT_TRUE(state().holdActive);
    EXPECT_TRUE(transport.writes.empty());
}

TEST_F(RigTest, StoredModesCatchUpWithTheNextStatusReport) {
    linkAndReport(StatusFrame{.profile = 1, .mode = 161});
    EXPECT_EQ(store.get(PROFILE_MODES_KEY), QStringLiteral("{\"1\":161}"));
    RigStatePatch unstored; // an operation that changes the map in memory only
    unstored.profileModes = ProfileValues{{1, 161}, {2, 177}};
    setState(unstored);
    // This report changes no map entry, yet the whole in-memory map, including profile 2, is
    // written back to the store.
    service->handleNotificationData(StatusFrame{.profile = 1, .mode = 161}.bytes());
    EXPECT_EQ(store.get(PROFILE_MODES_KEY), QStringLiteral("{\"1\":161,\"2\":177}"))
        << "the whole map is stored again although the report changed no entry";
}
