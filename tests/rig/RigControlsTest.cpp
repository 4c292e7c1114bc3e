/*
 * Tests RigControls, the screen-level layer that runs connects, temperature, fire, brightness and
 * stealth through the facade and keeps a timed error text. The fixture records a toJson snapshot
 * after each change notice, so tests can check both the current values and what was published.
 * Brightness written to the rig is read back from the 20-byte 0xB9 settings frames. Time passes
 * only through clock.advance, which drives timers, echo waits and sends.
 */
#include "RigFixture.h"

#include "rig/RigControls.h"

#include <QJsonObject>

namespace vorpin::test {
namespace {

class RigControlsTest : public RigTest {
protected:
    std::vector<QJsonObject> controlsEvents;
    // Declared after controlsEvents, so the vector already exists when the constructor registers
    // the observer that fills it.
    rig::RigControls controls{facade, store, clock};

    RigControlsTest() {
        controls.addChangeObserver([this] { controlsEvents.push_back(controls.toJson()); });
    }

    void runConnect(const QString& type) {
        spawn(controls.connect(type), QStringLiteral("connect"));
        // 20 s lets the connect task and every timer it starts run to the end.
        clock.advance(20000);
    }

    // The brightness values of the 0xB9 frames written so far (byte 13 of the settings frame).
    std::vector<int> b9Brightness() const {
        std::vector<int> out;
        for (const QByteArray& frame : transport.writtenFrames()) {
            if (frame.size() == 20 && static_cast<quint8>(frame[0]) == 0xB9)
                out.push_back(static_cast<quint8>(frame[13]));
        }
        return out;
    }
};

TEST_F(RigControlsTest, CancelledChooserShowsTheConnectTextForSevenSecondsOrUntilCleared) {
    // The chooser has no queued pick, so the connect ends as cancelled.
    spawn(controls.connect(QStringLiteral("switch2")), QStringLiteral("connect")); // no pick: cancelled
    EXPECT_FALSE(controls.connecting());
    EXPECT_EQ(controls.error(), QStringLiteral("Failed to connect. Make sure the device is on and nearby."));
    ASSERT_GE(controlsEvents.size(), 2u);
    // The first event shows the connect in progress with no error yet.
    EXPECT_TRUE(controlsEvents.front().value(QStringLiteral("connecting")).toBool());
    EXPECT_TRUE(controlsEvents.front().value(QStringLiteral("error")).isNull());
    EXPECT_FALSE(controlsEvents.back().value(QStringLiteral("connecting")).toBool());

    clock.advance(rig::RigControls::ERROR_SHOWN_MS - 1);
    EXPECT_TRUE(controls.error());
    // The error clears exactly at ERROR_SHOWN_MS and that clearing is published.
    clock.advance(1);
    EXPECT_EQ(controls.error(), std::nullopt);
    EXPECT_TRUE(controlsEvents.back().value(QStringLiteral("error")).isNull());

    // Cleared by hand, the next error gets its own seven seconds.
    spawn(controls.connect(QStringLiteral("switch2")), QStringLiteral("connect"));
    // Clearing must also cancel the pending timer, or that timer would blank the next error too
    // early.
    controls.clearError();
    EXPECT_EQ(controls.error(), std::nullopt);
    spawn(controls.connect(QStringLiteral("switch2")), QStringLiteral("connect"));
    clock.advance(rig::RigControls::ERROR_SHOWN_MS - 1);
    EXPECT_TRUE(controls.error()) << "the cleared error's timer is gone";
}

TEST_F(RigControlsTest, WhileAdvancedStealthIsOnBrightnessShowsZeroAndIsRefused) {
    linkAndReport(StatusFrame{.brightness = 60});
    EXPECT_EQ(controls.toJson().value(QStringLiteral("brightnessShown")), 60);
    controls.setAdvancedStealth(true);
    clock.advance(1000);
    const QJsonObject shown = controls.toJson();
    // While stealth is on, the screen shows 0 and locks brightness, whatever the rig reports.
    EXPECT_EQ(shown.value(QStringLiteral("brightnessShown")), 0);
    EXPECT_TRUE(shown.value(QStringLiteral("brightnessLocked")).toBool());
    EXPECT_EQ(controlsEvents.back(), shown) << "published";
    const auto frames = transport.writtenFrames().size();
    // The refused write resolves false and adds no frame.
    auto sent = start(controls.setBrightness(80));
    clock.advance(1000);
    EXPECT_EQ(*sent, std::optional<bool>(false));
    EXPECT_EQ(transport.writtenFrames().size(), frames);
}

TEST_F(RigControlsTest, ASuccessfulConnectLeavesNoError) {
    transport.chooserPicks.append(BleDevice{QStringLiteral("rig-1"), QStringLiteral("My Rig")});
    transport.reachable.insert(QStringLiteral("rig-1"));
    runConnect(QStringLiteral("switch2"));
    EXPECT_TRUE(state().connected);
    EXPECT_EQ(controls.error(), std::nullopt);
    EXPECT_FALSE(controls.connecting());
}

TEST_F(RigControlsTest, ScreensLimitTheTargetTo300To650) {
    linkAndReport();
    // Pairs of requested and expected target: 280 is raised to 300, 700 is lowered to 650, and 455
    // passes unchanged.
    const int cases[][2] = {{280, 300}, {700, 650}, {455, 455}};
    for (const auto& c : cases) {
        auto written = start(controls.setTemperature(c[0]));
        clock.advance(1000);
        EXPECT_EQ(*written, std::optional<bool>(true));
        EXPECT_EQ(state().targetTemp, c[1]) << c[0];
    }
}

TEST_F(RigControlsTest, FireStopsWhatTheControllerSaysIsHeatingElseStartsInStealthWhenSet) {
    struct Case {
        bool heating, stealth;
        int heatByte, brightness;
    };
    // Stealth is switched on last, after the link: at connect it would dim the rig first.
    for (const Case& c : {Case{false, false, 0xAA, 40}, Case{true, false, 0, 40}, Case{false, true, 0xAA, 100}}) {
        // Clearing the writes lets each case count only its own frame.
        transport.writes.clear();
        linkAndReport(StatusFrame{.brightness = 40});
        store.set(rig::RigControls::STEALTH_KEY, QLatin1String(c.stealth ? "1" : "0"));
        rig::RigStatePatch patch;
        patch.heating = c.heating;
        setState(patch);
        // Fire picks stop or start from the controller's heating flag, not from the screen's own
        // state.
        auto pressed = start(controls.pressFire());
        clock.advance(1000);
        EXPECT_EQ(*pressed, std::optional<bool>(true));
        const QList<QByteArray> frames = transport.writtenFrames();
        ASSERT_EQ(frames.size(), 1) << c.heating << c.stealth;
        // Byte 10 is 0xAA to start and 0 to stop; byte 13 is 100 when starting in stealth, 40
        // otherwise.
        EXPECT_EQ(static_cast<quint8>(frames[0][10]), c.heatByte) << c.heating << c.stealth;
        EXPECT_EQ(static_cast<quint8>(frames[0][13]), c.brightness) << c.heating << c.stealth;
    }
}

TEST_F(RigControlsTest, StealthOnAtConnectDimsOnceThenOffRestoresTheLastBrightness) {
    store.set(rig::RigControls::STEALTH_KEY, QStringLiteral("1"));
    linkAndReport(StatusFrame{.brightness = 70});
    clock.advance(1000);
    // Exactly one dimming frame, written after the first status report opens the settings gate.
    EXPECT_EQ(b9Brightness(), std::vector<int>{0}) << "dimmed once, after the first status report";

    controls.setAdvancedStealth(false);
    clock.advance(1000);
    // Turning stealth off writes the brightness saved when stealth began, 100, not the 70 reported
    // afterwards.
    EXPECT_EQ(b9Brightness(), (std::vector<int>{0, 100})) << "the brightness seen before stealth (70 came later)";
}

TEST_F(RigControlsTest, StealthOffRightAfterConnectSendsNothing) {
    store.set(rig::RigControls::STEALTH_KEY, QStringLiteral("0"));
    linkAndReport();
    controls.setAdvancedStealth(false);
    clock.advance(1000);
    // Stealth was never on, so there is no saved brightness to restore and no frame is written.
    EXPECT_TRUE(b9Brightness().empty());
}

TEST_F(RigControlsTest, StoredAutoConnectStartsTheReconnectLoopOnlyWhenOn) {
    for (const char* stored : {"0", "1"}) {
        // A stored device id gives the reconnect loop something to look for.
        store.set(QStringLiteral("switch2_device_id"), QStringLiteral("rig-1"));
        store.set(rig::RigControls::AUTO_CONNECT_KEY, QString::fromLatin1(stored));
        controls.applyAutoConnectSetting();
        clock.advance(5000);
        const bool looking =
            transport.count(QStringLiteral("requestLEScan")) + transport.count(QStringLiteral("connect")) > 0;
        EXPECT_EQ(looking, QLatin1String(stored) == QLatin1String("1")) << stored;
        // Auto-connect is turned off, the scan stopped and the calls cleared, so the next pass
        // counts only its own scans and connects.
        controls.rig().setAutoConnectEnabled(false);
        spawn(controls.rig().stopBackgroundScan(), QStringLiteral("stop"));
        clock.advance(1000);
        transport.calls.clear();
    }
}

} // namespace
} // namespace vorpin::test
