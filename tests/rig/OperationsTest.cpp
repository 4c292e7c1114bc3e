// Rig operations: what each publishes at once and the exact frames it sends, with the limits,
// rollbacks and multi-frame sequences that matter.
#include "RigFixture.h"
#include "RigTestJson.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// NEW_FIRMWARE matches the fake transport's default firmware read, so linked rigs get quick adjust
// unless a test passes OLD_FIRMWARE, which refuses nudgeTemp and setRigUnit("C").
const QString NEW_FIRMWARE = QStringLiteral("V2-261202");
const QString OLD_FIRMWARE = QStringLiteral("V1-250101");

QByteArray hex(const char* text) {
    // Spaces are stripped before fromHex, so frames can be written in grouped bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The settings frame of the linked test rig (profile 1, light mode 26, auto shut-off 15,
// Fahrenheit, haptic on, brightness 100) with the parts an operation sets.
QByteArray b9(bool heat, int extensions = 0, int offset = 0, int profile = 1, int brightness = 100) {
    // A 20-byte base frame; only bytes 3, 10, 12, 13 and 14 are rewritten. offset & 0xff stores a
    // negative offset as its two's-complement byte, so -5 becomes 0xfb.
    QByteArray f = hex("b9 14 00 01 00 01 1a 01 0f 0f 00 aa 00 64 00 00 00 00 00 b9");
    f[3] = static_cast<char>(profile);
    f[10] = static_cast<char>(heat ? 0xaa : 0);
    f[12] = static_cast<char>(extensions);
    f[13] = static_cast<char>(brightness);
    f[14] = static_cast<char>(offset & 0xff);
    return f;
}

Curve curve(std::initializer_list<std::pair<int, int>> points) {
    // Builds the curve in the given order, with no filtering or sorting, so any dropping of points
    // seen in a test is the controller's doing.
    Curve c;
    for (auto [tempF, timeSecs] : points)
        c.append(CurvePoint{tempF, timeSecs});
    return c;
}

void heatingDefaults(RigStatePatch& p) {
    // The running session most heating cases start from: a 40 s countdown and 6 extensions.
    p.heating = true;
    p.countdown = 40;
    p.maxExtensions = 6;
}

using Operation = std::function<QCoro::Task<bool>(RigController&)>;

class OperationsTest : public RigTest {
protected:
    // A linked rig that has reported its status once, on firmware with quick adjust.
    void linkedRig(std::optional<QString> firmware = NEW_FIRMWARE) {
        // Links and feeds one empty status report, then clears the published patches and the
        // writes, so a test sees only what its own operation did.
        linkAndReport(StatusFrame{}, std::move(firmware));
        published.clear();
        transport.writes.clear();
    }
    RigStatePatch publishedTogether() const {
        // Merges the patches in publication order, later fields over earlier ones, so a test
        // compares everything an operation published as one record.
        RigStatePatch all;
        for (const RigStatePatch& p : published)
            merge(all, p);
        return all;
    }
    std::vector<qint64> writeTimes() const {
        // The start time of each write, used to check the spacing of multi-frame sequences.
        std::vector<qint64> times;
        for (const auto& w : transport.writes)
            times.push_back(w.startedAt);
        return times;
    }
};

} // namespace

// Each case starts from a fresh store and controller, links, applies its state, runs the
// operation, advances 1000 ms, then compares the result, the merged publication and the exact
// frames.
TEST_F(OperationsTest, EachOperationPublishesAtOnceAndSendsItsFrames) {
    struct Case {
        const char* what;
        std::function<void(RigStatePatch&)> before;
        Operation op;
        bool result;
        const char* published; // every field published, "{}" for none
        QList<QByteArray> frames;
    };
    const auto none = [](RigStatePatch&) {};
    const auto heating = heatingDefaults;
    // The cases show temperatures held to the 250–650 range, profile numbers outside 1–5 refused,
    // and a profile temperature that also moves targetTemp only for the current profile outside
    // hold.
    const Case cases[] = {
        {"setTemperature 200 sends 250",
         none,
         [](auto& s) { return s.setTemperature(200); },
         true,
         R"({"targetTemp":250})",
         {hex("b3 08 01 00 fa 00 79 b3")}},
        {"setTemperature 700 sends 650",
         none,
         [](auto& s) { return s.setTemperature(700); },
         true,
         R"({"targetTemp":650})",
         {hex("b3 08 01 02 8a 01 57 b3")}},
        {"setProfileTemperature of another profile",
         none,
         [](auto& s) { return s.setProfileTemperature(3, 480); },
         true,
         R"({"profileTemps":{"3":480}})",
         {hex("b3 08 03 01 e0 00 f8 b3")}},
        {"setProfileTemperature of the current profile",
         none,
         [](auto& s) { return s.setProfileTemperature(1, 900); },
         true,
         R"({"profileTemps":{"1":650},"targetTemp":650})",
         {hex("b3 08 01 02 8a 01 57 b3")}},
        {"setProfileTemperature of the current profile in hold",
         [](RigStatePatch& p) { p.holdActive = true; },
         [](auto& s) { return s.setProfileTemperature(1, 480); },
         true,
         R"({"profileTemps":{"1":480}})",
         {hex("b3 08 01 01 e0 00 f8 b3")}},
        {"setProfileTemperature 0 is refused",
         none,
         [](auto& s) { return s.setProfileTemperature(0, 480); },
         false,
         "{}",
         {}},
        {"setProfileTemperature 6 is refused",
         none,
         [](auto& s) { return s.setProfileTemperature(6, 480); },
         false,
         "{}",
         {}},
        {"setProfile brings the profile's known values",
         [](RigStatePatch& p) {
             // Only profile 3 has a known temperature, mode and curve, so setProfile(3) publishes
             // all three; setProfile(4), with nothing known, publishes only the profile and an
             // empty curve.
             p.profileTemps = ProfileValues{{3, 500}};
             p.profileModes = ProfileValues{{1, 161}, {3, 209}};
             p.profileCustomCurves = ProfileCurves{{3, curve({{400, 0}, {450, 20}})}};
         },
         [](auto& s) { return s.setProfile(3); },
         true,
         R"({"profile":3,"targetTemp":500,"heatMode":209,"customCurve":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":20}]})",
         {b9(false, 0, 0, 3)}},
        {"setProfile without known values",
         none,
         [](auto& s) { return s.setProfile(4); },
         true,
         R"({"profile":4,"customCurve":[]})",
         {b9(false, 0, 0, 4)}},
        {"setHeatMode",
         none,
         [](auto& s) { return s.setHeatMode(177); },
         true,
         R"({"profileModes":{"1":177},"heatMode":177})",
         {hex("b5 05 01 b1 b5")}},
        {"setProfileMode of another profile",
         none,
         [](auto& s) { return s.setProfileMode(4, 225); },
         true,
         R"({"profileModes":{"1":161,"4":225}})",
         {hex("b5 05 04 e1 b5")}},
        {"setProfileMode of the current profile",
         none,
         [](auto& s) { return s.setProfileMode(1, 193); },
         true,
         R"({"profileModes":{"1":193},"heatMode":193})",
         {hex("b5 05 01 c1 b5")}},
        {"setHoldTime 120 is 90",
         none,
         [](auto& s) { return s.setHoldTime(120); },
         true,
         R"({"profileHoldTimes":{"1":90},"holdTime":90})",
         {hex("b7 06 01 00 5a b7")}},
        {"setHoldTime of another profile",
         none,
         [](auto& s) { return s.setHoldTime(20, 2); },
         true,
         R"({"profileHoldTimes":{"2":20}})",
         {hex("b7 06 02 00 14 b7")}},
        {"setHoldTime below 0 is 0",
         none,
         [](auto& s) { return s.setHoldTime(-5, 1); },
         true,
         R"({"profileHoldTimes":{"1":0},"holdTime":0})",
         {hex("b7 06 01 00 00 b7")}},
        {"startHeat",
         [](RigStatePatch& p) { p.holdTime = 30; },
         [](auto& s) { return s.startHeat(); },
         true,
         R"({"heating":true,"countdown":30,"sessionExtend":0,"sessionMaxReached":false,"maxExtensions":6,"tempOffset":0})",
         {b9(true)}},
        {"stopHeat sends the session's offset",
         [](RigStatePatch& p) {
             // stopHeat puts the session's offset 10 into byte 14 of its frame and publishes a
             // zeroed countdown and extension count.
             p.heating = true;
             p.countdown = 20;
             p.sessionExtend = 2;
             p.tempOffset = 10;
         },
         [](auto& s) { return s.stopHeat(); },
         true,
         R"({"heating":false,"countdown":0,"sessionExtend":0})",
         {b9(false, 0, 10)}},
        {"addTime with 85 s left publishes 90",
         [](RigStatePatch& p) {
             // 85 s plus 10 would be 95, but 90 is published; the extension count in byte 12
             // becomes 1.
             p.heating = true;
             p.countdown = 85;
             p.maxExtensions = 6;
         },
         [](auto& s) { return s.addTime(); },
         true,
         R"({"countdown":90,"sessionExtend":1})",
         {b9(true, 1)}},
        {"addTime with no extension left",
         [](RigStatePatch& p) {
             // sessionExtend already equals maxExtensions, so nothing is published or sent.
             p.heating = true;
             p.sessionExtend = 2;
             p.maxExtensions = 2;
         },
         [](auto& s) { return s.addTime(); },
         false,
         "{}",
         {}},
        {"addTime after the ceiling",
         [](RigStatePatch& p) {
             // sessionMaxReached refuses addTime even though extensions remain.
             heatingDefaults(p);
             p.sessionMaxReached = true;
         },
         [](auto& s) { return s.addTime(); },
         false,
         "{}",
         {}},
        {"fire toggles heating without publishing", none, [](auto& s) { return s.fire(); }, true, "{}", {b9(true)}},
        {"fire while heating", heating, [](auto& s) { return s.fire(); }, true, "{}", {b9(false)}},
        {"stealthFire",
         [](RigStatePatch& p) { p.brightness = 0; },
         [](auto& s) { return s.stealthFire(); },
         true,
         R"({"heating":true,"countdown":0,"sessionExtend":0,"sessionMaxReached":false,"maxExtensions":9,"tempOffset":0})",
         {b9(true, 0, 0, 1, 100)}},
        {"nudgeTemp +1 at +45 sends +50",
         [](RigStatePatch& p) {
             // A +1 step moves the offset by 5, so +45 reaches the +50 ceiling; the next case at
             // +50 is refused.
             heatingDefaults(p);
             p.tempOffset = 45;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         true,
         R"({"tempOffset":50})",
         {b9(true, 0, 50)}},
        {"nudgeTemp -1 at 0 sends -5",
         heating,
         [](auto& s) { return s.nudgeTemp(-1); },
         true,
         R"({"tempOffset":-5})",
         {b9(true, 0, -5)}},
        {"nudgeTemp +1 at +50 is refused",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             p.tempOffset = 50;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         false,
         "{}",
         {}},
        {"nudgeTemp while not heating is refused", none, [](auto& s) { return s.nudgeTemp(+1); }, false, "{}", {}},
        {"nudgeTemp in hold is refused",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             // Hold refuses quick adjust even in a running session.
             p.holdActive = true;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         false,
         "{}",
         {}},
        {"nudgeTemp on older firmware is refused",
         [](RigStatePatch& p) {
             heatingDefaults(p);
             // Firmware before the quick-adjust gate refuses the nudge before anything is
             // published.
             p.linkFirmware = OLD_FIRMWARE;
         },
         [](auto& s) { return s.nudgeTemp(+1); },
         false,
         "{}",
         {}},
        {"setHaptic",
         none,
         [](auto& s) { return s.device().setHaptic(false); },
         true,
         R"({"haptic":false})",
         {hex("b9 14 00 01 00 01 1a 01 0f 0f 00 00 00 64 00 00 00 00 00 b9")}},
        {"setBrightness",
         none,
         [](auto& s) { return s.device().setBrightness(30); },
         true,
         R"({"brightness":30})",
         {b9(false, 0, 0, 1, 30)}},
        {"setLightMode",
         none,
         [](auto& s) { return s.device().setLightMode(7); },
         true,
         R"({"lightMode":7})",
         {hex("b9 14 00 01 00 01 07 01 0f 0f 00 aa 00 64 00 00 00 00 00 b9")}},
        {"setAutoShutOff keeps the session running",
         heating,
         [](auto& s) { return s.device().setAutoShutOff(30); },
         true,
         R"({"autoShutOff":30})",
         {hex("b9 14 00 01 00 01 1a 01 1e 0f aa aa 00 64 00 00 00 00 00 b9")}},
        {"setRigUnit C",
         none,
         [](auto& s) { return s.device().setRigUnit(QStringLiteral("C")); },
         true,
         R"({"rigUnit":"C"})",
         {hex("b9 14 00 01 00 01 1a 01 0f 0c 00 aa 00 64 00 00 00 00 00 b9")}},
        {"setRigUnit C on older firmware",
         [](RigStatePatch& p) { p.linkFirmware = OLD_FIRMWARE; },
         [](auto& s) { return s.device().setRigUnit(QStringLiteral("C")); },
         false,
         "{}",
         {}},
        {"startClean", none, [](auto& s) { return s.device().startClean(); }, true, "{}", {hex("c6 04 aa c6")}},
        {"stopClean", none, [](auto& s) { return s.device().stopClean(); }, true, "{}", {hex("c6 04 00 c6")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store as well as a fresh controller, so maps stored by one case cannot load into
        // the next.
        store = KeyValueStore();
        service = std::make_unique<RigController>(clock, store, transport);
        // The callback is set before linking; published is cleared after the case's own state is
        // applied, so only the operation's patches count.
        service->setStateCallback([this](const RigStatePatch& patch) { published.push_back(patch); });
        linkedRig();
        RigStatePatch before;
        c.before(before);
        setState(before);
        published.clear();
        auto result = start(c.op(*service));
        // 1000 ms covers every step delay of the longest sequence in the table before the result
        // is read.
        clock.advance(1000);
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(toJson(publishedTogether()), QJsonDocument::fromJson(c.published).object())
            << QJsonDocument(toJson(publishedTogether())).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(transport.writtenFrames(), c.frames);
    }
}

// ---- Heating session

TEST_F(OperationsTest, AddTimeGrantsTenSecondsUpToTheSessionsExtensions) {
    linkedRig();
    // The countdown reaches 90 at most, so a 30 s hold time leaves 6 extensions (30 + 6 × 10 =
    // 90).
    setState([] {
        RigStatePatch p;
        p.holdTime = 30;
        return p;
    }());
    // With no scripted delay the write finishes without advancing the clock, so the task can be
    // dereferenced at once.
    ASSERT_EQ(*start(service->startHeat()), true);
    EXPECT_TRUE(hasFields(state(), R"({"heating":true,"countdown":30,"maxExtensions":6,"sessionExtend":0})"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*start(service->addTime()), true);
    EXPECT_TRUE(hasFields(state(), R"({"countdown":60,"sessionExtend":3})"));
    EXPECT_EQ(transport.writtenFrames(), (QList<QByteArray>{b9(true), b9(true, 1), b9(true, 2), b9(true, 3)}));

    // A 90 s hold time already reaches the ceiling, so startHeat grants 0 extensions and addTime
    // is refused without sending.
    setState([] {
        RigStatePatch p;
        p.holdTime = 90;
        return p;
    }());
    transport.writes.clear();
    ASSERT_EQ(*start(service->startHeat()), true);
    EXPECT_EQ(state().maxExtensions, 0);
    EXPECT_EQ(*start(service->addTime()), false);
    EXPECT_EQ(transport.writes.size(), 1u) << "only the heat start";
}

// startHeat publishes heating at once, then waits up to 3000 ms for the link's first status
// report; when none comes it fails, sends nothing, and restores the session fields, with the
// offset reset to 0 rather than 15.
TEST_F(OperationsTest, StartHeatWaitsForTheFirstStatusReportThenRestoresTheSession) {
    link(QStringLiteral("switch2"), NEW_FIRMWARE); // no status report on this link yet
    RigStatePatch before;
    before.countdown = 12;
    before.sessionExtend = 1;
    before.sessionMaxReached = true;
    before.maxExtensions = 3;
    before.tempOffset = 15;
    setState(before);
    auto started = start(service->startHeat());
    EXPECT_TRUE(hasFields(state(), R"({"heating":true,"countdown":0,"sessionExtend":0,"maxExtensions":9})"));
    // At 2999 ms the task is still pending; the 3000th millisecond ends the wait.
    clock.advance(2999);
    EXPECT_FALSE(started->has_value());
    clock.advance(1);
    EXPECT_EQ(*started, false);
    EXPECT_TRUE(hasFields(state(), R"({"heating":false,"countdown":12,"sessionExtend":1,"sessionMaxReached":true,
        "maxExtensions":3,"tempOffset":0})"));
    EXPECT_TRUE(transport.writes.empty());
}

// The first write fails. startHeat, stopHeat and nudgeTemp put back the session they found
// (startHeat with the offset reset to 0), while addTime and setBrightness keep what they
// published.
TEST_F(OperationsTest, OnlyStartStopAndNudgeUndoTheirUpdateWhenTheWriteFails) {
    struct Case {
        const char* what;
        Operation op;
        const char* after; // the record once the refused write came back
    };
    const Case cases[] = {
        {"startHeat", [](auto& s) { return s.startHeat(); },
         R"({"heating":true,"countdown":40,"sessionExtend":1,"maxExtensions":6,"tempOffset":0})"},
        {"stopHeat", [](auto& s) { return s.stopHeat(); }, R"({"heating":true,"countdown":40,"sessionExtend":1})"},
        {"nudgeTemp", [](auto& s) { return s.nudgeTemp(-1); }, R"({"tempOffset":10})"},
        {"addTime keeps its update", [](auto& s) { return s.addTime(); }, R"({"countdown":50,"sessionExtend":2})"},
        {"setBrightness keeps its update", [](auto& s) { return s.device().setBrightness(20); },
         R"({"brightness":20})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service = std::make_unique<RigController>(clock, store, transport);
        linkedRig();
        RigStatePatch session;
        heatingDefaults(session);
        session.sessionExtend = 1;
        session.tempOffset = 10;
        setState(session);
        transport.nextWrite(0, QStringLiteral("GATT write failed"));
        EXPECT_EQ(*start(c.op(*service)), false);
        EXPECT_TRUE(hasFields(state(), c.after));
    }
}

// ---- Hold

TEST_F(OperationsTest, HoldAtTheMeasuredTemperatureOnProfileThreeAndBack) {
    // Heating on profile 3 at a measured 455, so hold has a running session to work with.
    const StatusFrame report{.profile = 3, .heating = true, .mode = 209, .temp = 455};
    linkAndReport(report, NEW_FIRMWARE);
    service->handleNotificationData(report.bytes()); // the mode of a newly reported profile comes with the next
    setState([] {
        RigStatePatch p;
        p.targetTemp = 520;
        p.tempOffset = 10;
        return p;
    }());
    transport.writes.clear();
    // t0 anchors the expected write times of the entry sequence.
    const qint64 t0 = clock.nowMs();
    spawn(service->toggleHold(), QStringLiteral("enter hold"));
    // Entering hold publishes mode 161 and the measured 455 as target at once. Four frames follow:
    // stop with offset 10, mode, temperature, then a restart with offset 0, spaced 500, 200 and
    // 200 ms.
    EXPECT_TRUE(hasFields(state(), R"({"holdActive":true,"heatMode":161,"targetTemp":455,"tempOffset":10})"));
    clock.advance(1000);
    EXPECT_EQ(transport.writtenFrames(), (QList<QByteArray>{b9(false, 0, 10, 3), hex("b5 05 03 a1 b5"),
                                                            hex("b3 08 03 01 c7 00 eb b3"), b9(true, 0, 0, 3)}));
    EXPECT_EQ(writeTimes(), (std::vector<qint64>{t0, t0 + 500, t0 + 700, t0 + 900}));
    EXPECT_EQ(state().tempOffset, 0);
    // The offset is 0 after the entry, and quick adjust stays refused while hold is on.
    EXPECT_EQ(*start(service->nudgeTemp(+1)), false) << "no quick adjust while holding";

    transport.writes.clear();
    const qint64 t1 = clock.nowMs();
    spawn(service->toggleHold(), QStringLiteral("leave hold"));
    // Leaving hold restores mode 209 and target 520 and sends stop, mode and temperature frames at
    // 0, 500 and 700 ms, without a heat restart.
    EXPECT_TRUE(hasFields(state(), R"({"holdActive":false,"heatMode":209,"targetTemp":520})"));
    clock.advance(1000);
    EXPECT_EQ(transport.writtenFrames(),
              (QList<QByteArray>{b9(false, 0, 0, 3), hex("b5 05 03 d1 b5"), hex("b3 08 03 02 08 01 0f b3")}));
    EXPECT_EQ(writeTimes(), (std::vector<qint64>{t1, t1 + 500, t1 + 700}));
}

TEST_F(OperationsTest, HoldNeedsARunningSessionAndAStaleSequenceStandsDown) {
    linkedRig();
    // Without a running session toggleHold neither publishes hold nor writes.
    spawn(service->toggleHold(), QStringLiteral("hold while idle"));
    clock.advance(1000);
    EXPECT_FALSE(state().holdActive);
    EXPECT_TRUE(transport.writes.empty());

    setState([] {
        RigStatePatch p;
        heatingDefaults(p);
        p.heatMode = 193;
        p.targetTemp = 480;
        return p;
    }());
    spawn(service->toggleHold(), QStringLiteral("enter hold"));
    // The leave starts 100 ms in, before the entry's 500 ms mode step, so the entry has sent only
    // its stop frame.
    clock.advance(100);
    spawn(service->toggleHold(), QStringLiteral("leave hold at once"));
    clock.advance(2000);
    // The entry stopped after its first frame; the exit ran in full, so heating stays off.
    EXPECT_EQ(transport.writtenFrames(),
              (QList<QByteArray>{b9(false), b9(false), hex("b5 05 01 c1 b5"), hex("b3 08 01 01 e0 00 f8 b3")}));
    EXPECT_TRUE(hasFields(state(), R"({"holdActive":false,"heatMode":193,"targetTemp":480})"));
}

// ---- Curves, names, stored maps

TEST_F(OperationsTest, CurveUploadKeepsSixUsablePointsInThreeFramesAHundredMillisecondsApart) {
    linkedRig();
    // The 240 °F point is dropped; of the seven left only the first six are kept, so 600 °F goes
    // too.
    const Curve seven = curve({{300, 0}, {240, 5}, {350, 10}, {400, 20}, {450, 30}, {500, 40}, {550, 50}, {600, 60}});
    auto sent = start(service->setCustomCurve(seven));
    const Curve six = curve({{300, 0}, {350, 10}, {400, 20}, {450, 30}, {500, 40}, {550, 50}});
    EXPECT_EQ(state().customCurve, six);
    EXPECT_EQ(state().profileCustomCurves.value(1), six);
    // The current heat mode becomes 241 at once, while the profile's stored mode waits for the
    // rig.
    EXPECT_EQ(state().heatMode, 241);
    EXPECT_EQ(state().profileModes.value(1), 161) << "left to the rig's next report";
    clock.advance(200);
    EXPECT_EQ(*sent, true);
    EXPECT_EQ(transport.writtenFrames(),
              (QList<QByteArray>{hex("b5 05 01 f1 b5"), hex("ba 13 01 01 2c 00 94 00 01 5e 00 b0 0a 01 90 00 cc 14 ba"),
                                 hex("bb 13 01 01 c2 00 e8 1e 01 f4 01 04 28 02 26 01 1f 32 bb")}));
    // The mode frame goes out at once and the two curve frames 100 ms apart.
    EXPECT_EQ(writeTimes(), (std::vector<qint64>{0, 100, 200}));
    EXPECT_EQ(QJsonDocument::fromJson(store.value(PROFILE_CUSTOM_CURVES_KEY).toUtf8()).object(),
              QJsonDocument::fromJson(R"({"1":[{"tempF":300,"timeSecs":0},{"tempF":350,"timeSecs":10},
                  {"tempF":400,"timeSecs":20},{"tempF":450,"timeSecs":30},{"tempF":500,"timeSecs":40},
                  {"tempF":550,"timeSecs":50}]})")
                  .object());
    EXPECT_FALSE(stamps().modeChangedAt.within(clock.nowMs(), MODE_CHANGE_WINDOW_MS)) << "no mode-change window";

    transport.writes.clear();
    // A curve for another profile leaves the current customCurve as it was; with only two points,
    // its second curve frame is zero after the profile byte.
    auto other = start(service->setProfileCustomCurve(4, curve({{480, 0}, {500, 15}})));
    clock.advance(200);
    EXPECT_EQ(*other, true);
    EXPECT_EQ(state().customCurve, six) << "another profile's curve";
    EXPECT_EQ(state().profileCustomCurves.value(4), curve({{480, 0}, {500, 15}}));
    EXPECT_EQ(transport.writtenFrames().value(2), hex("bb 13 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 bb"));
}

TEST_F(OperationsTest, DeviceNameGoesOutInTwoFramesAndTheFirst29CharactersAreStored) {
    linkedRig();
    // 40 characters; only the first 29 are sent and stored.
    const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    auto sent = start(service->device().setDeviceName(forty));
    clock.advance(100);
    EXPECT_EQ(*sent, true);
    // 17 characters in the first frame and 12 in the second make up the 29.
    EXPECT_EQ(transport.writtenFrames(), (QList<QByteArray>{QByteArray("\xd1\x14") + "ABCDEFGHIJKLMNOPQ" + "\xd1",
                                                            QByteArray("\xd2\x0f") + "RSTUVWXYZ012" + "\xd2"}));
    EXPECT_EQ(writeTimes(), (std::vector<qint64>{0, 100}));
    EXPECT_EQ(store.get(QStringLiteral("switch2_device_name_switch2")), forty.left(29));
    EXPECT_EQ(service->device().getDeviceName(), forty.left(29));

    // The first frame of the next name fails, so its second frame is never sent and the stored
    // name keeps its old value.
    transport.nextWrite(0, QStringLiteral("GATT write failed"));
    transport.writes.clear();
    EXPECT_EQ(*start(service->device().setDeviceName(QStringLiteral("Other"))), false);
    clock.advance(1000);
    EXPECT_EQ(transport.writes.size(), 1u) << "no second frame after a failed first";
    EXPECT_EQ(service->device().getDeviceName(), forty.left(29));
}

TEST_F(OperationsTest, TheStoredDeviceNameEndsOnAWholeCharacter) {
    linkedRig();
    // Cutting at 29 UTF-16 units would split the first surrogate pair.
    const QString name = QString(28, u'x') + QStringLiteral("\U0001F525\U0001F525"); // 29th UTF-16 unit: half a pair
    auto sent = start(service->device().setDeviceName(name));
    clock.advance(100);
    EXPECT_EQ(*sent, true);
    // The stored name keeps the whole first emoji (30 units) rather than half of it, and drops the
    // second.
    EXPECT_EQ(service->device().getDeviceName(), QString(28, u'x') + QStringLiteral("\U0001F525"));
}

TEST_F(OperationsTest, ARestartRestoresTheStoredMaps) {
    linkedRig();
    // Each operation writes one of the four stored maps before the restart.
    start(service->setProfileTemperature(2, 510));
    start(service->setHeatMode(209));
    start(service->setHoldTime(45, 3));
    start(service->setProfileCustomCurve(5, curve({{420, 0}, {470, 30}})));
    clock.advance(1000);
    RigState before = state();
    // The curves map is overwritten with a 200 °F point, so the reload shows that such a point is
    // filtered out on load.
    store.set(PROFILE_CUSTOM_CURVES_KEY, QStringLiteral(R"({"5":[{"tempF":420,"timeSecs":0},{"tempF":200,"timeSecs":10},
        {"tempF":470,"timeSecs":30}]})"));

    // A new controller on the same store reads the maps back but starts unlinked.
    service = std::make_unique<RigController>(clock, store, transport);
    EXPECT_EQ(state().profileTemps, (ProfileValues{{2, 510}}));
    EXPECT_EQ(state().profileModes, before.profileModes);
    EXPECT_EQ(state().profileModes.value(1), 209);
    EXPECT_EQ(state().profileHoldTimes, (ProfileValues{{3, 45}}));
    EXPECT_EQ(state().profileCustomCurves, (ProfileCurves{{5, curve({{420, 0}, {470, 30}})}})) << "200 °F is gone";
    EXPECT_FALSE(state().connected);
}

TEST_F(OperationsTest, AnUnreadableStoredMapEndsLoadingThere) {
    // The maps are read in order and loading stops at the broken one: modes, read before it, are
    // loaded and temperatures, read after it, are not.
    store.set(PROFILE_MODES_KEY, QStringLiteral(R"({"1":177,"2":193})"));
    store.set(PROFILE_CUSTOM_CURVES_KEY, QStringLiteral("{not json"));
    store.set(PROFILE_TEMPS_KEY, QStringLiteral(R"({"1":480})"));
    // stderr is captured around construction only, so the log text can be checked.
    testing::internal::CaptureStderr();
    service = std::make_unique<RigController>(clock, store, transport);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Failed to load profile data:"), std::string::npos) << log;
    EXPECT_EQ(state().profileModes, (ProfileValues{{1, 177}, {2, 193}}));
    EXPECT_TRUE(state().profileCustomCurves.isEmpty());
    EXPECT_TRUE(state().profileTemps.isEmpty()) << "read after the broken one";
}

// ---- Without a rig

TEST_F(OperationsTest, WithoutARigEveryOperationReturnsFalseAfterItsUpdate) {
    // Heating state with new firmware but no link, so every operation passes its gates and reaches
    // its write.
    setState([] {
        RigStatePatch p;
        heatingDefaults(p);
        p.linkFirmware = NEW_FIRMWARE;
        return p;
    }());
    const std::vector<std::pair<const char*, Operation>> operations = {
        {"setTemperature", [](auto& s) { return s.setTemperature(480); }},
        {"setProfileTemperature", [](auto& s) { return s.setProfileTemperature(2, 480); }},
        {"setProfile", [](auto& s) { return s.setProfile(2); }},
        {"setHeatMode", [](auto& s) { return s.setHeatMode(177); }},
        {"setProfileMode", [](auto& s) { return s.setProfileMode(2, 177); }},
        {"setCustomCurve",
         [](auto& s) {
             return s.setCustomCurve(curve({{400, 0}}));
         }},
        {"setProfileCustomCurve",
         [](auto& s) {
             return s.setProfileCustomCurve(3, curve({{400, 0}}));
         }},
        {"setHoldTime", [](auto& s) { return s.setHoldTime(40); }},
        {"startHeat", [](auto& s) { return s.startHeat(); }},
        {"stopHeat", [](auto& s) { return s.stopHeat(); }},
        {"addTime", [](auto& s) { return s.addTime(); }},
        {"fire", [](auto& s) { return s.fire(); }},
        {"stealthFire", [](auto& s) { return s.stealthFire(); }},
        {"nudgeTemp", [](auto& s) { return s.nudgeTemp(1); }},
        {"setHaptic", [](auto& s) { return s.device().setHaptic(false); }},
        {"setBrightness", [](auto& s) { return s.device().setBrightness(40); }},
        {"setLightMode", [](auto& s) { return s.device().setLightMode(3); }},
        {"setAutoShutOff", [](auto& s) { return s.device().setAutoShutOff(5); }},
        {"setRigUnit", [](auto& s) { return s.device().setRigUnit(QStringLiteral("C")); }},
        {"startClean", [](auto& s) { return s.device().startClean(); }},
        {"stopClean", [](auto& s) { return s.device().stopClean(); }},
        {"setDeviceName", [](auto& s) { return s.device().setDeviceName(QStringLiteral("Rig")); }},
    };
    for (const auto& [what, op] : operations) {
        // Each operation is given 3000 ms, enough for any wait on a link to give up.
        auto result = start(op(*service));
        clock.advance(3000);
        EXPECT_EQ(*result, false) << what;
    }
    EXPECT_TRUE(transport.writes.empty());
    // Every operation published its update before failing: heatMode 241 comes from setCustomCurve,
    // and startHeat with a 40 s hold time grants 5 extensions (40 + 5 × 10 = 90).
    EXPECT_TRUE(hasFields(state(), R"({"targetTemp":480,"profile":2,"heatMode":241,"holdTime":40,"brightness":40,
        "lightMode":3,"autoShutOff":5,"haptic":false,"rigUnit":"C","heating":true,"countdown":40,"sessionExtend":0,
        "maxExtensions":5,"tempOffset":0,"profileHoldTimes":{"2":40},"profileModes":{"2":177}})"));
    // Without a link no name or serial is known, and the failed setDeviceName stored nothing.
    EXPECT_EQ(service->device().getDeviceName(), std::nullopt);
    EXPECT_EQ(service->device().getDeviceSerial(), std::nullopt);
}
