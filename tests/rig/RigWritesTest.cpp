/*
 * Tests the controller's outgoing side: the settings frame built from the record, the write queue
 * that sends frames to the linked rig, and the settings gate that holds a settings frame until the
 * rig's first status report. The fixture drives a fake clock and transport. start() returns a
 * result that stays empty until the operation finishes, so advancing the clock decides when writes
 * complete and in what order. Frames are checked byte by byte or against the frame builders.
 */
#include "RigFixture.h"
#include "rig/RigFrames.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// OLD_FIRMWARE fails the firmware check that allows unit and offset bytes, and NEW_FIRMWARE passes
// it, as the tests below show.
const QString OLD_FIRMWARE = QStringLiteral("V1-250101");
const QString NEW_FIRMWARE = QStringLiteral("V2-261202");

} // namespace

// ---- 0xB9 from the record

TEST_F(RigTest, SettingsFrameRestatesTheRecord) {
    // Each field gets a value that lands in its own byte, so a field written to the wrong place
    // shows up as a mismatch.
    RigStatePatch p;
    p.profile = 3;
    p.lightMode = 7;
    p.autoShutOff = 30;
    p.haptic = false;
    p.brightness = 55;
    p.heating = true;
    p.tempOffset = -15;
    p.rigUnit = QStringLiteral("C");
    p.linkFirmware = NEW_FIRMWARE;
    setState(p);

    struct Case {
        const char* what;
        bool heat;
        std::optional<int> extensions;
        SettingsOverrides overrides;
        QByteArray expected;
    };
    // Tracing the first case: the frame is 20 bytes and opens and closes with 185, with 20 in byte
    // 1. Byte 3 is profile 3, byte 6 light mode 7, byte 8 shut-off 30, byte 9 unit 12 for Celsius
    // and byte 10 is 170 for heat. Byte 11 is 0 for haptic off, byte 12 holds the extensions, byte
    // 13 brightness 55 and byte 14 the offset as a two's-complement byte (-15 is 241).
    const Case cases[] = {
        {"heat with offset from the record", true, 2, {}, bytes({185, 20, 0, 3,  0,   1, 7, 1, 30, 12,
                                                                 170, 0,  2, 55, 241, 0, 0, 0, 0,  185})},
        {"overrides win",
         false,
         std::nullopt,
         {.profile = 5, .brightness = 100, .offset = 5},
         bytes({185, 20, 0, 5, 0, 1, 7, 1, 30, 12, 0, 0, 0, 100, 5, 0, 0, 0, 0, 185})},
        {"twelve extensions are written as 9", true, 12, {}, bytes({185, 20, 0, 3,  0,   1, 7, 1, 30, 12,
                                                                    170, 0,  9, 55, 241, 0, 0, 0, 0,  185})},
        {"negative extension count is 0", true, -3, {}, bytes({185, 20, 0, 3,  0,   1, 7, 1, 30, 12,
                                                               170, 0,  0, 55, 241, 0, 0, 0, 0,  185})},
        {"offset -55 is written as -50", true, 0, {.offset = -55}, bytes({185, 20, 0, 3,  0,   1, 7, 1, 30, 12,
                                                                          170, 0,  0, 55, 206, 0, 0, 0, 0,  185})},
        {"offset +60 is written as +50", true, 0, {.offset = 60}, bytes({185, 20, 0, 3,  0,  1, 7, 1, 30, 12,
                                                                         170, 0,  0, 55, 50, 0, 0, 0, 0,  185})},
    };
    // Comparing as spaced hex makes a failure show which byte differs. In "overrides win", heat
    // false clears byte 10, yet offset 5 still lands in byte 14, because the offset follows the
    // record's heating flag and not the heat argument. Extensions clamp to 0..9, and offsets clamp
    // to -50..50, so -55 becomes 206, which is -50.
    for (const Case& c : cases)
        EXPECT_EQ(core().buildB9(c.heat, c.extensions, c.overrides).toHex(' '), c.expected.toHex(' ')) << c.what;
}

// Here a missing firmware string counts as older. The record's Celsius unit and offset are both
// withheld.
TEST_F(RigTest, SettingsFrameHidesUnitAndOffsetFromOlderFirmware) {
    RigStatePatch p;
    p.heating = true;
    p.tempOffset = 20;
    p.rigUnit = QStringLiteral("C");
    for (const std::optional<QString>& firmware : {std::optional<QString>(), std::optional<QString>(OLD_FIRMWARE)}) {
        p.linkFirmware = firmware;
        setState(p);
        // On NEW_FIRMWARE this override would put 206 in byte 14. Here it is dropped entirely.
        const QByteArray frame = core().buildB9(true, 0, {.offset = -55});
        EXPECT_EQ(static_cast<quint8>(frame[9]), 15) << "Fahrenheit";
        EXPECT_EQ(static_cast<quint8>(frame[14]), 0) << "no offset";
    }
}

// With no status report yet, the frame falls back to initial values: profile 1, light mode 26,
// shut-off 15 and haptic 170.
TEST_F(RigTest, SettingsFrameOffsetOnlyWhileHeatingAndProfileOneBeforeAnyReport) {
    RigStatePatch p;
    p.linkFirmware = NEW_FIRMWARE;
    p.tempOffset = 10;
    setState(p);
    // The heat argument is true, but the record's heating flag is false, so byte 14 stays 0 until
    // the record says heating.
    QByteArray frame = core().buildB9(true, 0);
    EXPECT_EQ(static_cast<quint8>(frame[14]), 0) << "the record says not heating";
    EXPECT_EQ(static_cast<quint8>(frame[3]), 1) << "profile 1 while none was reported";
    EXPECT_EQ(static_cast<quint8>(frame[6]), 26) << "initial light mode";
    EXPECT_EQ(static_cast<quint8>(frame[8]), 15) << "initial auto shut-off";
    EXPECT_EQ(static_cast<quint8>(frame[11]), 170) << "haptic on initially";
    p.heating = true;
    setState(p);
    frame = core().buildB9(true, 0);
    EXPECT_EQ(static_cast<quint8>(frame[14]), 10);
}

// ---- The write queue

TEST_F(RigTest, WritesGoToTheLinkedRigThroughItsModelsCharacteristic) {
    // Both device types are checked. Each pass clears the recorded writes and links a rig whose id
    // carries the type, so service and characteristic must switch with it.
    for (const QString& type : {QStringLiteral("switchgo"), QStringLiteral("switch2")}) {
        transport.writes.clear();
        core().linkDevice(QStringLiteral("rig-") + type, type);
        // syncTime completes with no clock advance. Its frame is built from the fake clock's local
        // time.
        auto ok = start(core().syncTime());
        ASSERT_TRUE(ok->has_value());
        EXPECT_TRUE(**ok);
        ASSERT_EQ(transport.writes.size(), 1u);
        EXPECT_EQ(transport.writes[0].deviceId, QStringLiteral("rig-") + type);
        EXPECT_EQ(transport.writes[0].service, layoutFor(type).rigService);
        EXPECT_EQ(transport.writes[0].characteristic, layoutFor(type).writeChar);
        EXPECT_EQ(transport.writes[0].value, timeFrame(clock.localDateTime()));
    }
}

TEST_F(RigTest, StartsWithTheSwitch2LayoutAndFollowsTheDeviceType) {
    // Before any device type is chosen the layout is SWITCH2_LAYOUT, and passing nullopt returns
    // to it.
    EXPECT_EQ(core().gattLayout().rigService, SWITCH2_LAYOUT.rigService);
    core().useDeviceType(QStringLiteral("switchgo"));
    EXPECT_EQ(core().gattLayout().writeChar, SWITCH_GO_LAYOUT.writeChar);
    EXPECT_EQ(core().gattLayout().notifyChar, SWITCH_GO_LAYOUT.notifyChar);
    core().useDeviceType(std::nullopt);
    EXPECT_EQ(core().gattLayout().rigService, SWITCH2_LAYOUT.rigService);
}

// Without a link each result is already false without advancing the clock, and the refresh writes
// nothing.
TEST_F(RigTest, WithoutALinkedRigEveryWriteIsFalseAndNothingQueued) {
    auto time = start(core().syncTime());
    auto temp = start(core().writeTempPacket(400));
    auto mode = start(core().writeModePacket(161));
    EXPECT_EQ(*time, false);
    EXPECT_EQ(*temp, false);
    EXPECT_EQ(*mode, false);
    spawn(core().requestStatsRefresh(), QStringLiteral("refresh"));
    EXPECT_TRUE(transport.writes.empty());
}

TEST_F(RigTest, FramesKeepIssueOrderWhenTheFirstWriteIsSlow) {
    linkAndReport();
    // Only the next write takes 800 ms. The frames issued behind it wait, so at 799 ms one write
    // has reached the transport and at 800 ms all three have, in issue order.
    transport.nextWrite(800);
    auto first = start(core().writeTempPacket(700, 2));
    auto second = start(core().writeModePacket(177));
    // writeB9 is not held at the gate here because linkAndReport already delivered a status
    // report.
    auto third = start(core().writeB9(true, 1));
    clock.advance(799);
    EXPECT_EQ(transport.writes.size(), 1u) << "one write in flight at a time";
    EXPECT_FALSE(first->has_value());
    clock.advance(1);
    ASSERT_EQ(transport.writes.size(), 3u);
    EXPECT_EQ(transport.writtenFrames(),
              (QList<QByteArray>{temperatureFrame(2, 700), heatModeFrame(1, 177), core().buildB9(true, 1)}));
    EXPECT_EQ(transport.maxInFlight, 1);
    EXPECT_EQ(*first, true);
    EXPECT_EQ(*second, true);
    EXPECT_EQ(*third, true);
}

TEST_F(RigTest, AFailedWriteIsFalseForThatFrameOnlyAndTheChainGoesOn) {
    link();
    // Only this write fails, after 100 ms. Its frame resolves false, and the queued second frame
    // is still written and succeeds.
    transport.nextWrite(100, QStringLiteral("GATT write failed"));
    auto first = start(core().writeTempPacket(400));
    auto second = start(core().writeTempPacket(410));
    clock.advance(100);
    EXPECT_EQ(*first, false);
    EXPECT_EQ(*second, true);
    EXPECT_EQ(transport.writes.size(), 2u);
}

TEST_F(RigTest, AFrameWhoseRigIsGoneByItsTurnIsNotWritten) {
    link();
    transport.nextWrite(100);
    auto first = start(core().writeTempPacket(400));
    auto second = start(core().writeTempPacket(410));
    // Unlinking while the first write is in flight lets that write finish true. The second, taken
    // from the queue after the rig is gone, resolves false without reaching the transport.
    core().unlinkDevice();
    clock.advance(100);
    EXPECT_EQ(*first, true);
    EXPECT_EQ(*second, false);
    EXPECT_EQ(transport.writes.size(), 1u);
}

TEST_F(RigTest, PacketsAddressTheCurrentProfileOrOne) {
    link();
    // Before any report the frame addresses profile 1. After profile 4 is set it addresses 4,
    // unless an explicit profile such as 2 is passed.
    auto beforeAnyReport = start(core().writeTempPacket(480));
    RigStatePatch p;
    p.profile = 4;
    setState(p);
    auto a = start(core().writeTempPacket(480));
    auto b = start(core().writeModePacket(209));
    auto c = start(core().writeTempPacket(480, 2));
    // All four resolve without advancing the clock. Temperature and mode packets do not wait for
    // the settings gate.
    EXPECT_TRUE(**beforeAnyReport && **a && **b && **c);
    EXPECT_EQ(transport.writtenFrames(), (QList<QByteArray>{temperatureFrame(1, 480), temperatureFrame(4, 480),
                                                            heatModeFrame(4, 209), temperatureFrame(2, 480)}));
}

TEST_F(RigTest, StatsRefreshSendsTheTimeFrameAndIgnoresFailure) {
    link();
    // The refresh write fails at once. Its frame is the same time frame that syncTime sends, and
    // the failure does not stop the refresh from returning.
    transport.nextWrite(0, QStringLiteral("GATT write failed"));
    spawn(core().requestStatsRefresh(), QStringLiteral("refresh"));
    ASSERT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(transport.writes[0].value, timeFrame(clock.localDateTime()));
}

// ---- The settings gate

TEST_F(RigTest, SettingsGatePassesAtOnceAfterTheFirstStatusReport) {
    // After a report the gate resolves true without any clock advance.
    linkAndReport();
    auto ready = start(core().settingsReady());
    EXPECT_EQ(*ready, true);
}

TEST_F(RigTest, SettingsFrameWaitsForTheFirstStatusReportAndUsesIt) {
    link();
    auto written = start(core().writeB9(true, 0));
    clock.advance(1000);
    EXPECT_TRUE(transport.writes.empty());
    // The report arrives at 1000 ms. The gate polls every 50 ms, so the frame goes out at 1050 ms
    // and carries the reported profile 4, light mode 9 and brightness 60 instead of the initial
    // values.
    service->handleNotificationData(StatusFrame{.profile = 4, .lightMode = 9, .brightness = 60}.bytes());
    clock.advance(49);
    EXPECT_TRUE(transport.writes.empty()) << "checked every 50 ms";
    clock.advance(1);
    EXPECT_EQ(*written, true);
    ASSERT_EQ(transport.writes.size(), 1u);
    const QByteArray frame = transport.writes[0].value;
    EXPECT_EQ(static_cast<quint8>(frame[3]), 4);
    EXPECT_EQ(static_cast<quint8>(frame[6]), 9);
    EXPECT_EQ(static_cast<quint8>(frame[13]), 60);
}

TEST_F(RigTest, SettingsGateGivesUpAfter3000MsWithTheWarning) {
    link();
    auto written = start(core().writeB9(true, 0));
    // stderr is captured so the timeout warning can be checked.
    testing::internal::CaptureStderr();
    // The default limit is 3000 ms. At 2999 ms the result is still pending, and at 3000 ms it is
    // false, nothing is written and the warning is logged.
    clock.advance(2999);
    EXPECT_FALSE(written->has_value());
    clock.advance(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(*written, false);
    EXPECT_TRUE(transport.writes.empty());
    EXPECT_NE(log.find("[BLE] rig hasn't reported its settings yet; not sending b9 with guessed values"),
              std::string::npos)
        << log;
    // A report after the refusal opens the gate, but the refused frame stays dropped.
    service->handleNotificationData(StatusFrame{}.bytes());
    clock.advance(100);
    EXPECT_TRUE(transport.writes.empty()) << "a refused frame is never sent later";
}

TEST_F(RigTest, SettingsGateGivesUpWhenTheLinkIsReplaced) {
    link();
    auto ready = start(core().settingsReady());
    // The link is replaced at 500 ms, between polls. The poll at 550 ms sees this and resolves
    // false, so at 549 ms the result is still pending.
    clock.advance(500);
    core().unlinkDevice();
    core().resetLink();
    clock.advance(49);
    EXPECT_FALSE(ready->has_value());
    clock.advance(1);
    EXPECT_EQ(*ready, false);
}

TEST_F(RigTest, SettingsGateHonoursAShorterLimit) {
    link();
    auto ready = start(core().settingsReady(200));
    // The limit argument is in milliseconds. With 200 the result is false at 200 ms instead of
    // 3000.
    clock.advance(200);
    EXPECT_EQ(*ready, false);
}

TEST_F(RigTest, UnlinkingClosesTheGateForTheNextLink) {
    // Unlinking clears the received-report flag, so a new link waits again and a 100 ms limit
    // expires.
    linkAndReport();
    core().unlinkDevice();
    link();
    auto ready = start(core().settingsReady(100));
    clock.advance(100);
    EXPECT_EQ(*ready, false);
}

TEST_F(RigTest, ControllerDestroyedWhileWaitingEndsTheWaitQuietly) {
    link();
    transport.nextWrite(500);
    auto slow = start(core().writeTempPacket(400));
    auto gated = start(core().writeB9(false, 0));
    // Destroying the controller mid-wait still lets the write already handed to the transport
    // resolve true. The gated frame resolves false instead of staying pending.
    service.reset();
    clock.advance(5000);
    EXPECT_EQ(*slow, true) << "a write already handed to the transport finishes";
    EXPECT_EQ(*gated, false);
}
