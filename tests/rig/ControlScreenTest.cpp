// The control screen's rules decided in C++: the decisions the page draws (a shared table that
// the page's fixtures also read), the screen unit, typed and stepped targets, typed hold time,
// and the hold release on the scheduler.
#include "RigFixture.h"

#include "profiles/HoldDurations.h"
#include "rig/ControlDecisions.h"
#include "rig/ControlScreenModel.h"
#include "rig/HoldRelease.h"
#include "rig/RigControls.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace vorpin::test {
namespace {

using profiles::TemperatureUnit;

// Fixture files are shared with the page's own tests.
QJsonObject readFixture(const char* name) {
    return vorpin::test::readJsonFixture(name);
}

// The fields of the rig state that the screen's decisions read, over the initial state.
rig::RigState stateOf(const QJsonObject& json) {
    // Each number falls back to the default RigState's value when its key is missing, and a
    // missing flag reads as false.
    rig::RigState s;
    const auto number = [&](const char* key, int fallback) { return json.value(QLatin1String(key)).toInt(fallback); };
    const auto flag = [&](const char* key) { return json.value(QLatin1String(key)).toBool(); };
    s.connected = flag("connected");
    s.heating = flag("heating");
    s.holdActive = flag("holdActive");
    s.sessionMaxReached = flag("sessionMaxReached");
    s.countdown = number("countdown", s.countdown);
    s.sessionExtend = number("sessionExtend", s.sessionExtend);
    s.maxExtensions = number("maxExtensions", s.maxExtensions);
    s.tempOffset = number("tempOffset", s.tempOffset);
    s.profile = number("profile", s.profile);
    s.heatMode = number("heatMode", s.heatMode);
    s.temperature = number("temperature", s.temperature);
    s.targetTemp = number("targetTemp", s.targetTemp);
    s.battery = number("battery", s.battery);
    s.charging = flag("charging");
    // linkFirmware is set only when the key is present, so a missing key keeps the default.
    if (json.contains(QLatin1String("linkFirmware")))
        s.linkFirmware = json.value(QLatin1String("linkFirmware")).toString();
    const QJsonObject modes = json.value(QLatin1String("profileModes")).toObject();
    // JSON keys are strings, so profile numbers are converted with toInt.
    for (auto it = modes.begin(); it != modes.end(); ++it)
        s.profileModes.insert(it.key().toInt(), it.value().toInt());
    return s;
}

// Each case: a partial rig state over the initial one, the screen's unit and the active
// profile's hold duration, and what the screen is told.
TEST(ControlDecisions, MatchTheSharedTable) {
    const QJsonArray cases = readFixture("control-screen.json").value(QStringLiteral("cases")).toArray();
    // Guards against an empty or truncated table passing without checking anything.
    ASSERT_GE(cases.size(), 8);
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        const rig::RigState state = stateOf(c.value(QStringLiteral("state")).toObject());
        // Any unit other than "C", including a missing one, means Fahrenheit.
        const TemperatureUnit unit = c.value(QStringLiteral("unit")).toString() == QLatin1String("C")
                                         ? TemperatureUnit::Celsius
                                         : TemperatureUnit::Fahrenheit;
        const QJsonObject decided =
            rig::controlDecisionsJson(state, unit, c.value(QStringLiteral("holdDuration")).toInt());
        // On a mismatch the output names the case and prints the decided JSON in compact form.
        EXPECT_EQ(decided, c.value(QStringLiteral("screen")).toObject())
            << c.value(QStringLiteral("what")).toString().toStdString() << "\n"
            << QJsonDocument(decided).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(ControlDecisions, BatteryColourBands) {
    const struct {
        int battery;
        bool charging;
        const char* color;
    } cases[] = {{100, false, "#22c55e"}, {34, false, "#22c55e"}, {33, false, "#f97316"}, {16, false, "#f97316"},
                 {15, false, "#f87171"},  {0, false, "#f87171"},  {5, true, "#22c55e"}};
    for (const auto& c : cases) {
        rig::RigState state;
        state.battery = c.battery;
        state.charging = c.charging;
        EXPECT_EQ(rig::batteryColor(state), QString::fromLatin1(c.color))
            << c.battery << (c.charging ? " charging" : "");
    }
}

// The controls and screen model are built on the fixture's facade; `changes` counts the screen's
// change notifications.
class ControlScreenTest : public RigTest {
protected:
    profiles::HoldDurations holdDurations{store, clock};
    rig::RigControls controls{facade, store, clock};
    rig::ControlScreenModel screen{facade, controls, holdDurations};
    int changes = 0;

    ControlScreenTest() {
        screen.addChangeObserver([this] { ++changes; });
    }
    void quickAdjustRig() { linkAndReport(StatusFrame{}, QStringLiteral("V2-261202")); }
    // Takes each written frame whose first byte is 0xB3 and reads bytes 3 and 4 as a big-endian °F
    // target; for example 0x01, 0xC3 gives 451.
    std::vector<int> targetsSent() const {
        std::vector<int> out;
        for (const QByteArray& frame : transport.writtenFrames())
            if (static_cast<quint8>(frame[0]) == 0xB3)
                out.push_back((static_cast<quint8>(frame[3]) << 8) | static_cast<quint8>(frame[4]));
        return out;
    }
};

TEST_F(ControlScreenTest, TheScreenUnitStartsInFahrenheitAndFollowsARigThatTakesIt) {
    EXPECT_EQ(screen.unit(), TemperatureUnit::Fahrenheit);
    quickAdjustRig();
    EXPECT_EQ(screen.unit(), TemperatureUnit::Fahrenheit);
    service->handleNotificationData(StatusFrame{.unit = 12}.bytes()); // the rig shows °C
    EXPECT_EQ(screen.unit(), TemperatureUnit::Celsius);
    EXPECT_EQ(screen.toJson().value(QStringLiteral("unit")).toString(), QStringLiteral("C"));
    EXPECT_GT(changes, 0);

    // Only writes made after the screen's unit change are kept; the rig's reported unit then
    // follows it.
    transport.writes.clear();
    screen.setUnit(TemperatureUnit::Fahrenheit);
    clock.advance(1000);
    EXPECT_EQ(state().rigUnit, QStringLiteral("F")) << "the rig's display follows the screen";
}

TEST_F(ControlScreenTest, TypedAndSteppedTargetsAreReadInTheScreensUnit) {
    quickAdjustRig();
    struct Case {
        TemperatureUnit unit;
        const char* text;
        std::optional<double> typed;
        std::optional<int> sentF;
    };
    // `typed` is the number parsed in the screen's unit, and `sentF` is what goes out after
    // conversion and limiting to 300..650 °F. For example 152.5 °C is 306.5 °F and goes out as
    // 307, and 343.5 °C is about 650.3 °F and goes out as 650. Text that does not parse sends
    // nothing.
    const Case cases[] = {
        {TemperatureUnit::Fahrenheit, "280", 280, 300}, // the binding's lower limit
        {TemperatureUnit::Fahrenheit, "451°", 451, 451},
        {TemperatureUnit::Fahrenheit, "700", 700, 650},
        {TemperatureUnit::Celsius, "343,5", 343.5, 650},
        {TemperatureUnit::Celsius, "152.5", 152.5, 307},
        {TemperatureUnit::Fahrenheit, "hot", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        screen.setUnit(c.unit);
        transport.writes.clear();
        EXPECT_EQ(screen.commitTargetText(QString::fromUtf8(c.text)), c.typed) << c.text;
        clock.advance(1000);
        EXPECT_EQ(targetsSent(), c.sentF ? std::vector<int>{*c.sentF} : std::vector<int>{}) << c.text;
    }
    screen.setUnit(TemperatureUnit::Celsius);
    transport.writes.clear();
    // 343 °C is 649.4 °F, sent as 649.
    auto stepped = start(screen.stepTarget(343));
    clock.advance(1000);
    EXPECT_EQ(*stepped, std::optional<bool>(true));
    EXPECT_EQ(targetsSent(), std::vector<int>{649}) << "343 °C is the stepper's top, 649 °F";
}

TEST_F(ControlScreenTest, TypedHoldTimeIsLimitedStoredAndSentWhileConnected) {
    quickAdjustRig();
    // Typed hold times are limited to 15..90 s ("5" gives 15, "200" gives 90); text that does not
    // parse leaves everything unchanged.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"45s", 45}, {"5", 15}, {"200", 90}, {"x", std::nullopt}};
    for (const auto& [text, stored] : cases) {
        // Resetting to 30 each round makes a rejected text show up as an unchanged 30.
        holdDurations.updateHoldDuration(1, 30);
        transport.writes.clear();
        screen.commitHoldText(QString::fromUtf8(text));
        clock.advance(1000);
        EXPECT_EQ(holdDurations.holdDuration(1), stored.value_or(30)) << text;
        // For a rejected text the rig's value is compared with itself, so only accepted texts are
        // checked against the rig.
        EXPECT_EQ(state().profileHoldTimes.value(1), stored.value_or(state().profileHoldTimes.value(1))) << text;
        EXPECT_EQ(transport.writes.size(), stored ? 1u : 0u) << text;
        EXPECT_EQ(screen.toJson().value(QStringLiteral("holdDuration")).toInt(), stored.value_or(30)) << text;
    }
}

class HoldReleaseTest : public RigTest {
protected:
    profiles::HoldDurations holdDurations{store, clock};
    // The release reads the active profile's hold duration and ends the hold on the test clock.
    rig::HoldRelease release{facade, holdDurations, clock};

    void heatAndHold() {
        // Hold is entered from a heating report with a countdown.
        linkAndReport(StatusFrame{.heating = true, .countdown = 60}, QStringLiteral("V2-261202"));
        spawn(service->toggleHold(), QStringLiteral("hold"));
        ASSERT_TRUE(state().holdActive);
    }
};

TEST_F(HoldReleaseTest, HoldEndsAfterTheProfilesHoldDurationOnTheScheduler) {
    holdDurations.updateHoldDuration(1, 45);
    heatAndHold();
    // The release fires exactly at 45000 ms, not one millisecond sooner.
    clock.advance(44'999);
    EXPECT_TRUE(state().holdActive);
    clock.advance(1);
    EXPECT_FALSE(state().holdActive) << "released after 45 s";
    EXPECT_FALSE(release.isPending());
    clock.advance(5'000); // the leave sequence sends its frames
}

TEST_F(HoldReleaseTest, AHoldThatEndsFirstDropsTheRelease) {
    heatAndHold();
    clock.advance(10'000);
    spawn(service->toggleHold(), QStringLiteral("leave hold"));
    EXPECT_FALSE(state().holdActive);
    EXPECT_FALSE(release.isPending());
    clock.advance(5'000);
    // A fresh heating report comes first, so the second hold starts from a heating rig.
    service->handleNotificationData(StatusFrame{.heating = true, .countdown = 40}.bytes());
    spawn(service->toggleHold(), QStringLiteral("hold again"));
    ASSERT_TRUE(state().holdActive);
    clock.advance(29'999);
    EXPECT_TRUE(state().holdActive) << "a new hold takes its own full duration (30 s by default)";
    clock.advance(1);
    EXPECT_FALSE(state().holdActive);
    clock.advance(5'000); // the leave sequence sends its frames
}

} // namespace
} // namespace vorpin::test
