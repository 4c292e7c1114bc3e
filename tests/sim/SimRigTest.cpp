/*
 * Tests SimRig, a simulated rig, through its byte protocol on a VirtualScheduler. Frames go in
 * through receive, reports come out through the sink the fixture sets, and the reports checked
 * here carry their opcode as both first and last byte. Each case restarts the rig and steps
 * virtual time, so status reports, heating, countdowns, cooling, battery drain and statistics can
 * be checked to the second. answerTo lines each frame up just after a status tick, so it returns
 * the frame's own answer plus at most what falls in the next 50 ms.
 */
#include "sim/SimRig.h"
#include "runtime/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorpin;
using namespace vorpin::sim;

namespace {

// The rig's behaviour depends on which firmware string it reports: the first counts as new, while
// the second and "1.0" count as old.
const QString NEW_FIRMWARE = QStringLiteral("SW2-261215-A");
const QString OLD_FIRMWARE = QStringLiteral("SW2-250101-A");

// Casting to unsigned char reads bytes above 0x7F as 128..255 instead of as negative values.
int u8(const QByteArray& b, int i) {
    return static_cast<unsigned char>(b[i]);
}
// Big-endian: the byte at i is the high half, e.g. 0x01 then 0xE0 give 256 + 224 = 480.
int u16(const QByteArray& b, int i) {
    return (u8(b, i) << 8) | u8(b, i + 1);
}

// Compares the sequence of report opcodes as one hex string, two characters per report.
QByteArray opcodes(const QList<QByteArray>& reports) {
    QByteArray list;
    for (const QByteArray& r : reports)
        list.append(r[0]);
    return list.toHex();
}

// The 0xB9 settings frame with its fields in the positions the rig reads them from.
QByteArray settings(int profile, int light, int shutOff, int unit, bool heat, bool haptic, int ext, int brightness,
                    int offset) {
    // The length byte of 20 counts the whole frame, opcodes included. Heat and haptic are sent as
    // 170 when on and 0 when off, and offset keeps only its low byte, so -5 is sent as 251.
    QByteArray f(20, '\0');
    f[0] = static_cast<char>(0xB9);
    f[1] = 20;
    f[3] = static_cast<char>(profile);
    f[5] = 1;
    f[6] = static_cast<char>(light);
    f[7] = 1;
    f[8] = static_cast<char>(shutOff);
    f[9] = static_cast<char>(unit);
    f[10] = static_cast<char>(heat ? 170 : 0);
    f[11] = static_cast<char>(haptic ? 170 : 0);
    f[12] = static_cast<char>(ext);
    f[13] = static_cast<char>(brightness);
    f[14] = static_cast<char>(offset & 0xFF);
    f[19] = static_cast<char>(0xB9);
    return f;
}

// Profile 1 with heat on and ext extensions requested; heatOff is the same frame with heat off and
// no extensions.
QByteArray heatOn(int ext = 0) {
    return settings(1, 26, 15, 15, true, true, ext, 100, 0);
}
QByteArray heatOff() {
    return settings(1, 26, 15, 15, false, true, 0, 100, 0);
}

class RigOnVirtualTime : public ::testing::Test {
protected:
    // Each test starts on new firmware. Cases that need a fresh rig call start again, which
    // replaces the rig but keeps the clock and startedAt in step.
    void SetUp() override { start(NEW_FIRMWARE); }
    void start(const QString& firmware) {
        rig = std::make_unique<SimRig>(clock, SimRig::Identity{QStringLiteral("switch2"), QStringLiteral("Rig"),
                                                               QStringLiteral("SER-42"), firmware});
        // The sink collects every report, and the first 100 ms let the burst sent on subscribing
        // arrive before a case begins.
        rig->setReportSink([this](const QByteArray& r) { reports << r; });
        rig->startReporting();
        startedAt = clock.nowMs();
        clock.advance(100);
    }
    // Reports the rig sends within 50 ms of a frame (before its next status tick).
    QList<QByteArray> answerTo(const QByteArray& frame) {
        // Moves to 100 ms past a status tick: a phase of 40 advances 60, and a phase of 300
        // advances 800.
        const qint64 phase = (clock.nowMs() - startedAt) % SimRig::STATUS_EVERY_MS;
        clock.advance(phase <= 100 ? 100 - phase : 1100 - phase); // just after a status report
        // Cleared after the move, so earlier status reports are not counted as the answer.
        reports.clear();
        rig->receive(frame);
        clock.advance(50);
        return reports;
    }
    QByteArray lastStatus() const {
        // Scans from the newest report, so the latest status wins; an empty array means no status
        // was sent.
        for (auto it = reports.crbegin(); it != reports.crend(); ++it)
            if (u8(*it, 0) == 0xA9)
                return *it;
        return {};
    }

    VirtualScheduler clock;
    std::unique_ptr<SimRig> rig;
    qint64 startedAt = 0;
    QList<QByteArray> reports;
};

} // namespace

TEST_F(RigOnVirtualTime, SubscribingSendsEveryProfileTheSerialAndAStatus) {
    // The burst after subscribing: the five profile temperatures, then mode and hold time for each
    // profile in turn, the two curve halves, the serial and a status.
    EXPECT_EQ(opcodes(reports), QByteArray("a3a3a3a3a3a5a7a5a7a5a7a5a7a5a7aaabc3a9"));
    EXPECT_EQ(reports[0].toHex(), QByteArray("a3060101e0a3")); // profile 1, 480 °F
    EXPECT_EQ(reports[5].toHex(), QByteArray("a50501a1a5"));   // profile 1 on Steady
    EXPECT_EQ(reports[6].toHex(), QByteArray("a70601001ea7")); // profile 1 holds 30 s
    EXPECT_EQ(reports[7].toHex(), QByteArray("a50502b1a5"));   // profile 2 on Ascent
    EXPECT_EQ(reports[15].toHex(), QByteArray("aa1305"
                                              "01c200e800"
                                              "01ea00fe0a"
                                              "0208010f14"
                                              "aa")); // 450/0 490/10 520/20
    EXPECT_EQ(reports[16].toHex(), QByteArray("ab1305"
                                              "021c011a1e"
                                              "0208010f28"
                                              "0000000000"
                                              "ab")); // 540/30 520/40
    // Nine bytes: the opcode, the length, the six characters of the serial, and the opcode again.
    EXPECT_EQ(reports[17], QByteArray("\xc3\x09SER-42\xc3", 9));
    EXPECT_EQ(reports[18].size(), 20);
    EXPECT_EQ(u8(reports[18], 19), 0xA9);

    reports.clear();
    clock.advance(5000);
    // 5000 ms of virtual time bring five status reports and nothing else.
    EXPECT_EQ(opcodes(reports), QByteArray("a9a9a9a9a9")) << "a status about once a second";
}

TEST_F(RigOnVirtualTime, AppliesEachCommandFrameAndAnswers) {
    struct Case {
        const char* name;
        QByteArray frame;
        const char* answer; // opcodes of the reports within 50 ms
        std::function<bool(const SimRig&)> applied;
    };
    // Rejected frames (the unknown mode, a hold above 90, a wrong length byte and an unknown
    // opcode) get no answer and leave the state as it began: mode 177, hold 45, temperature 530. A
    // hold of 0 is accepted.
    const Case cases[] = {
        {"temperature", QByteArray::fromHex("b308030208010fb3"), "a3a9",
         [](const SimRig& r) { return r.state().profiles[2].tempF == 520; }},
        {"mode", QByteArray::fromHex("b50502c1b5"), "a5a9",
         [](const SimRig& r) { return r.state().profiles[1].mode == 193; }},
        {"unknown mode", QByteArray::fromHex("b50502c2b5"), "",
         [](const SimRig& r) { return r.state().profiles[1].mode == 177; }},
        {"hold time", QByteArray::fromHex("b70604003cb7"), "a7a9",
         [](const SimRig& r) { return r.state().profiles[3].holdSecs == 60; }},
        {"hold time 0: the default session length", QByteArray::fromHex("b706040000b7"), "a7a9",
         [](const SimRig& r) { return r.state().profiles[3].holdSecs == 0; }},
        {"hold time above 90", QByteArray::fromHex("b70604005bb7"), "",
         [](const SimRig& r) { return r.state().profiles[3].holdSecs == 45; }},
        {"settings", settings(2, 5, 10, 12, false, false, 0, 40, 0), "a9",
         [](const SimRig& r) {
             const SimRigState& s = r.state();
             return s.profile == 2 && s.lightMode == 5 && s.autoShutOff == 10 && s.unit == 12 && !s.haptic &&
                    s.brightness == 40 && !s.heating;
         }},
        {"curve first half",
         QByteArray::fromHex("ba1301"
                             "01c200e800"
                             "01f401040a"
                             "0000000000"
                             "ba"),
         "aa",
         [](const SimRig& r) {
             const SimCurve& c = r.state().profiles[0].curve;
             return c[0] == SimCurvePoint{450, 0} && c[1] == SimCurvePoint{500, 10} && !c[2];
         }},
        {"curve second half",
         QByteArray::fromHex("bb1301"
                             "0258013b5a"
                             "0000000000"
                             "0000000000"
                             "bb"),
         "ab",
         [](const SimRig& r) {
             return r.state().profiles[0].curve[3] == SimCurvePoint{600, 90};
         }},
        {"cleaning", QByteArray::fromHex("c604aac6"), "a9", [](const SimRig& r) { return r.state().cleaning; }},
        {"time", QByteArray::fromHex("b10907e9060f0c00b1"), "a2a2",
         [](const SimRig& r) { return r.state().clock == QDateTime(QDate(2025, 6, 15), QTime(12, 0)); }},
        {"name", QByteArray("\xd1\x14Kitchen rig\0\0\0\0\0\0\xd1", 20), "",
         [](const SimRig& r) { return r.identity().name == QStringLiteral("Kitchen rig"); }},
        {"wrong length byte", QByteArray::fromHex("b309030208010fb3"), "",
         [](const SimRig& r) { return r.state().profiles[2].tempF == 530; }},
        {"unknown opcode", QByteArray::fromHex("ee03ee"), "", [](const SimRig&) { return true; }},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so every case starts from the same state and the same report
        // phase.
        start(NEW_FIRMWARE);
        EXPECT_EQ(opcodes(answerTo(c.frame)), QByteArray(c.answer)) << c.name;
        EXPECT_TRUE(c.applied(*rig)) << c.name;
        // Frames are logged even when they are rejected.
        EXPECT_EQ(rig->frames().last(), c.frame) << c.name << ": every frame is logged";
    }
}

TEST_F(RigOnVirtualTime, NameFramesCarryTwentyNineCharacters) {
    const QByteArray name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";
    // The first frame holds 17 characters in 20 bytes and the second holds the other 12 in 15
    // bytes: 29 characters in all.
    answerTo("\xd1\x14" + name.left(17) + "\xd1");
    answerTo("\xd2\x0f" + name.mid(17) + "\xd2");
    EXPECT_EQ(rig->identity().name, QString::fromLatin1(name));
    // A first-half frame padded with zeros replaces the whole name, and the zeros end it.
    answerTo(QByteArray("\xd1\x14Go\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xd1", 20));
    EXPECT_EQ(rig->identity().name, QStringLiteral("Go"));
}

TEST_F(RigOnVirtualTime, StatusReportCarriesTheRigsState) {
    // Charging shows as 170 in status byte 17.
    rig->setCharging(true);
    answerTo(settings(3, 12, 20, 15, false, true, 0, 70, 0));
    const QByteArray s = lastStatus();
    ASSERT_EQ(s.size(), 20);
    EXPECT_EQ(u8(s, 3), 3);
    EXPECT_EQ(u8(s, 6), 12);
    EXPECT_EQ(u8(s, 7), 0);
    EXPECT_EQ(u8(s, 8), 20);
    EXPECT_EQ(u8(s, 9), 193) << "mode of profile 3";
    EXPECT_EQ(u16(s, 10), 72) << "idle at room temperature";
    EXPECT_EQ(u8(s, 12), 15);
    EXPECT_EQ(u8(s, 14), 170);
    EXPECT_EQ(u8(s, 16), rig->battery());
    EXPECT_EQ(u8(s, 17), 170);
    EXPECT_EQ(u8(s, 18), 70);
}

TEST_F(RigOnVirtualTime, OnlyNewFirmwareShowsCelsiusAndTakesQuickAdjust) {
    struct Case {
        QString firmware;
        int unit, offsetByte;
    };
    const Case cases[] = {{NEW_FIRMWARE, 12, 251}, {OLD_FIRMWARE, 15, 0}, {QStringLiteral("1.0"), 15, 0}};
    for (const Case& c : cases) {
        start(c.firmware);
        // Unit 12 and offset -5 are taken only by new firmware; old firmware keeps unit 15 and
        // offset 0.
        answerTo(settings(1, 26, 15, 12, false, true, 0, 100, -5));
        const QByteArray s = lastStatus();
        EXPECT_EQ(u8(s, 12), c.unit) << c.firmware.toStdString();
        EXPECT_EQ(u8(s, 2), c.offsetByte) << c.firmware.toStdString();
        EXPECT_EQ(u16(s, 10), c.unit == 12 ? 22 : 72) << "72 °F is 22 °C";
    }
}

TEST_F(RigOnVirtualTime, HeatsAtMostTenDegreesASecondCountsDownAndCools) {
    // Heat on starts the 30 s countdown of profile 1.
    answerTo(heatOn());
    ASSERT_TRUE(rig->state().heating);
    EXPECT_EQ(rig->state().countdown, 30) << "profile 1 holds 30 s";
    int previous = rig->temperatureF();
    // Each second of virtual time raises the temperature by 9 or 10 °F, and ten seconds take about
    // ten off the countdown.
    for (int second = 1; second <= 10; ++second) {
        clock.advance(1000);
        EXPECT_LE(rig->temperatureF() - previous, 10);
        EXPECT_GE(rig->temperatureF() - previous, 9);
        previous = rig->temperatureF();
    }
    EXPECT_NEAR(rig->state().countdown, 20, 1);
    // Another 20 s bring the countdown to zero, which ends the session.
    clock.advance(20000);
    EXPECT_FALSE(rig->state().heating) << "the session ends when the countdown does";
    EXPECT_EQ(rig->state().countdown, 0);
    previous = rig->temperatureF();
    clock.advance(10000);
    EXPECT_NEAR(previous - rig->temperatureF(), 30, 1) << "cools 3 °F a second";
}

TEST_F(RigOnVirtualTime, GrantsExtensionsUpToNinetySeconds) {
    answerTo(heatOn());
    // The second answerTo costs one second, leaving 29, and 2 × 10 s added give 49.
    answerTo(heatOn(2));
    EXPECT_EQ(rig->state().sessionExtend, 2);
    EXPECT_EQ(rig->state().countdown, 49); // one second gone, twenty added
    // Of the 9 requested, 4 more fit: 48 after another second plus 40 gives 88, and a fifth would
    // pass 90.
    answerTo(heatOn(9));
    EXPECT_EQ(rig->state().sessionExtend, 6) << "four more fit under 90 s";
    EXPECT_EQ(rig->state().countdown, 88);
    answerTo(heatOff());
    EXPECT_FALSE(rig->state().heating);
}

TEST_F(RigOnVirtualTime, BatteryDrainsWhileHeatingAndFillsWhileCharging) {
    rig->setBattery(50);
    // 20 s of heating take 2 points, from 50 to 48. After heat off, 10 s on the charger bring it
    // to about 53.
    answerTo(heatOn());
    clock.advance(20000);
    EXPECT_NEAR(rig->state().battery, 48, 0.1);
    answerTo(heatOff());
    rig->setCharging(true);
    clock.advance(10000);
    EXPECT_NEAR(rig->state().battery, 53, 0.2);
    // The status carries the battery as rig->battery() gives it, and 170 for charging.
    EXPECT_EQ(u8(lastStatus(), 16), rig->battery());
    EXPECT_EQ(u8(lastStatus(), 17), 170);
}

TEST_F(RigOnVirtualTime, StatisticsFollowSessions) {
    // The time frame is answered with two A2 reports. The 19-byte one holds cycles at byte 6, the
    // favourite temperature at 2 and the heat mode at 12. The 11-byte one holds a total split into
    // two 16-bit halves.
    const QList<QByteArray> before = answerTo(QByteArray::fromHex("b10907e9060f0c00b1"));
    ASSERT_EQ(before.size(), 2);
    ASSERT_EQ(before[0].size(), 19);
    EXPECT_EQ(u8(before[0], 18), 0xA2);
    EXPECT_EQ(before[1].size(), 11);
    EXPECT_EQ(u8(before[1], 10), 0xA2);
    const int cycles = u16(before[0], 6);

    answerTo(heatOn());
    // 31 s let the 30 s session finish, which adds one cycle and 30 to the total.
    clock.advance(31000);
    const QList<QByteArray> after = answerTo(QByteArray::fromHex("b10907e9060f0c05b1"));
    EXPECT_EQ(u16(after[0], 6), cycles + 1);
    EXPECT_EQ(u16(after[0], 2), 480) << "favourite temperature";
    EXPECT_EQ(u8(after[0], 12), 161) << "favourite heat mode";
    // Joins bytes 2..5 into one 32-bit number, high half first.
    const auto total = [](const QByteArray& r) { return (u16(r, 2) << 16) | u16(r, 4); };
    EXPECT_EQ(total(after[1]), total(before[1]) + 30);
}

TEST_F(RigOnVirtualTime, ASilentRigStillAppliesFramesButSaysNothing) {
    // The frame still sets profile 1 to 520 °F, but neither an answer nor any status report goes
    // out.
    rig->setSilent(true);
    EXPECT_TRUE(answerTo(QByteArray::fromHex("b308010208010fb3")).isEmpty());
    clock.advance(3000);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(rig->state().profiles[0].tempF, 520);
}
