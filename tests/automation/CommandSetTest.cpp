// The snapshot readers get, the one-line descriptions of the notice, and the local token.
#include "automation/CommandSet.h"
#include "AutomationFixture.h"
#include "automation/LocalToken.h"
#include "automation/RigStateSnapshot.h"
#include "runtime/KeyValueStore.h"

#include <QRegularExpression>

namespace vorpin::test {
namespace {

using automation::buildSnapshot;

// A rig mid-session, built on rig::initialState, whose profiles are deliberately uneven. Profile 1
// is Custom with a curve, profile 2 is on code 209, profile 3 is Custom without a curve, profile 4
// is on code 12, and profile 5 has nothing set.
rig::RigState heatingRig() {
    rig::RigState s = rig::initialState;
    s.connected = true;
    s.deviceType = QStringLiteral("switchgo");
    s.temperature = 455;
    s.targetTemp = 470;
    s.heating = true;
    s.countdown = 75;
    s.maxExtensions = 2;
    s.tempOffset = 10;
    s.profile = 2;
    s.heatMode = 209;
    s.battery = 64;
    s.linkFirmware = QStringLiteral("2.1-261202-b");
    s.profileTemps = {{1, 400}, {2, 470}};
    s.profileModes = {{1, 241}, {2, 209}, {3, 241}, {4, 12}};
    s.profileHoldTimes = {{1, 20}, {2, 25}};
    s.profileCustomCurves = {{1, {{400, 0}, {450, 15}}}};
    return s;
}

// The interface's hold of 60 overrides the rig's 25 for profile 2, and empty names read as null.
// Curves show only for Custom profiles: profile 3 reads [] and a non-Custom profile reads null.
// can_add_time is true because countdown 75 ≤ 80 and 0 of 2 extensions are used.
TEST(Snapshot, FieldsFollowTheRigAndTheInterfaceSettings) {
    const QJsonObject s =
        buildSnapshot(heatingRig(), false, {{2, 60}}, QStringList{"Morning", "Evening", "", "", "Late"});
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "connected": true, "rig": "Switch Go", "temperature": 455, "target_temp": 470, "heating": true,
        "countdown": 75, "can_add_time": true, "temp_offset": 10, "battery": 64, "charging": false,
        "profile": 2, "mode": "valley", "light_mode": "Grape Ape", "brightness": 100, "stealth": false,
        "haptic": true, "auto_off": 15,
        "profiles": {
          "1": {"name": "Morning", "temp": 400, "mode": "custom", "hold_time": 20,
                "curve": [{"temp": 400, "time": 0}, {"temp": 450, "time": 15}]},
          "2": {"name": "Evening", "temp": 470, "mode": "valley", "hold_time": 60, "curve": null},
          "3": {"name": null, "temp": null, "mode": "custom", "hold_time": null, "curve": []},
          "4": {"name": null, "temp": null, "mode": null, "hold_time": null, "curve": null},
          "5": {"name": "Late", "temp": null, "mode": null, "hold_time": null, "curve": null}}
    })")
                                     .object();
    // Prints the whole built snapshot on a mismatch, since comparing whole objects says nothing
    // about which field differs.
    EXPECT_EQ(s, expected) << QJsonDocument(s).toJson().toStdString();
}

// After each change, the cache's answer must equal a fresh build from the same inputs. The changes
// include a nested curve edit and a return to the first inputs, so a result kept from any earlier
// input shows up as a mismatch.
TEST(Snapshot, TheCacheAnswersForTheNewestInputsWhicheverOfThemChanged) {
    struct Inputs {
        rig::RigState state = heatingRig();
        bool stealth = false;
        QMap<int, int> holds{{2, 60}};
        std::optional<QStringList> names;
    };
    const std::vector<std::pair<const char*, std::function<void(Inputs&)>>> changes = {
        {"nothing", [](Inputs&) {}},
        {"temperature", [](Inputs& i) { i.state.temperature = 457; }},
        {"a profile's curve",
         [](Inputs& i) {
             // Changes data inside a map value, not a top-level field, so the cache must notice
             // edits at that depth.
             i.state.profileCustomCurves[1] = {{400, 0}, {460, 20}};
         }},
        {"stealth", [](Inputs& i) { i.stealth = true; }},
        {"a hold duration", [](Inputs& i) { i.holds[3] = 45; }},
        {"the names",
         [](Inputs& i) {
             i.names = QStringList{"A", "B", "C", "D", "E"};
         }},
        {"back to the first", [](Inputs& i) { i = Inputs{}; }},
    };
    automation::SnapshotCache cache;
    Inputs inputs;
    for (const auto& [what, change] : changes) {
        change(inputs);
        EXPECT_EQ(cache.get(inputs.state, inputs.stealth, inputs.holds, inputs.names),
                  buildSnapshot(inputs.state, inputs.stealth, inputs.holds, inputs.names))
            << what;
    }
}

// Read as null: brightness under stealth, temp_offset on the older firmware, an unknown device
// type, mode code 12, light mode 21, and a profile name when no names are given. An idle rig then
// reads countdown 0, temp_offset 0 and can_add_time false, although the rig's fields still hold 75
// and 10.
TEST(Snapshot, StealthOldFirmwareIdleAndUnknownCodesReadAsNull) {
    rig::RigState r = heatingRig();
    r.linkFirmware = QStringLiteral("2.1-260101-b");
    r.deviceType = QStringLiteral("other");
    r.heatMode = 12;
    r.lightMode = 21;
    QJsonObject s = buildSnapshot(r, true, {}, std::nullopt);
    EXPECT_EQ(s.value("brightness"), QJsonValue::Null);
    EXPECT_EQ(s.value("stealth"), true);
    EXPECT_EQ(s.value("temp_offset"), QJsonValue::Null);
    EXPECT_EQ(s.value("rig"), QJsonValue::Null);
    EXPECT_EQ(s.value("mode"), QJsonValue::Null);
    EXPECT_EQ(s.value("light_mode"), QJsonValue::Null);
    EXPECT_EQ(s.value("profiles").toObject().value("1").toObject().value("name"), QJsonValue::Null);

    r = heatingRig();
    r.heating = false;
    s = buildSnapshot(r, false, {}, std::nullopt);
    EXPECT_EQ(s.value("countdown"), 0);
    EXPECT_EQ(s.value("temp_offset"), 0);
    EXPECT_EQ(s.value("can_add_time"), false);
}

TEST(Snapshot, AddTimeNeedsEightySecondsOrLessAndExtensionsLeft) {
    struct Case {
        int countdown, extend, max;
        bool maxReached, expected;
    };
    // The cases are: 80 seconds passes; 81 fails; 2 of 2 extensions used fails; and
    // sessionMaxReached fails even with extensions left.
    for (const Case c : {Case{80, 0, 2, false, true}, Case{81, 0, 2, false, false}, Case{30, 2, 2, false, false},
                         Case{30, 0, 2, true, false}}) {
        rig::RigState r = heatingRig();
        r.countdown = c.countdown;
        r.sessionExtend = c.extend;
        r.maxExtensions = c.max;
        r.sessionMaxReached = c.maxReached;
        EXPECT_EQ(buildSnapshot(r, false, {}, std::nullopt).value("can_add_time"), c.expected) << c.countdown;
    }
}

// set_mode echoes its argument as sent, text or number, without resolving it. An unknown action
// such as "dance" is described by its bare name.
TEST(DescribeCommand, OneLinePerAction) {
    const struct {
        const char* action;
        const char* args;
        const char* text;
    } cases[] = {
        {"start", "{}", "started a session"},
        {"stop", "{}", "stopped the session"},
        {"add_time", "{}", "added 10s"},
        {"quick_adjust", R"({"direction":"down"})", "turned the session down 5°F"},
        {"quick_adjust", R"({"direction":"up"})", "turned the session up 5°F"},
        {"set_profile", R"({"profile":3})", "switched to profile 3"},
        {"set_temperature", R"({"temp":420,"profile":2})", "set profile 2 to 420°F"},
        {"set_temperature", R"({"temp":420})", "set to 420°F"},
        {"set_mode", R"({"mode":"Valley!"})", "set mode to Valley!"},
        {"set_mode", R"({"mode":209})", "set mode to 209"},
        {"set_hold_time", R"({"seconds":45})", "set hold time to 45s"},
        {"set_curve", R"({"points":[]})", "changed the curve"},
        {"set_light_mode", R"({"mode":"grape ape"})", "set the light to grape ape"},
        {"set_brightness", R"({"value":40})", "set brightness to 40%"},
        {"set_stealth", R"({"enabled":true})", "turned Advanced Stealth on"},
        {"set_stealth", R"({"enabled":false})", "turned Advanced Stealth off"},
        {"set_haptic", R"({"enabled":true})", "turned haptics on"},
        {"set_haptic", R"({"enabled":false})", "turned haptics off"},
        {"set_auto_off", R"({"minutes":0})", "set auto off to 0m"},
        {"dance", "{}", "dance"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(automation::describeCommand(QString::fromUtf8(c.action), json(c.args)), QString::fromUtf8(c.text));
}

TEST(LocalToken, MadeOnceFromTheUnambiguousAlphabetAndKept) {
    KeyValueStore store;
    const QString token = automation::getLocalToken(store);
    // Three lower-case letters, an underscore, and 24 characters from a set that leaves out I, O,
    // l, 0 and 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]{3}_[A-HJ-NP-Za-km-z2-9]{24}$")).match(token).hasMatch())
        << token.toStdString();
    EXPECT_EQ(store.get(automation::LOCAL_TOKEN_KEY), token);
    // The second call returns the stored token instead of making a new one.
    EXPECT_EQ(automation::getLocalToken(store), token);

    KeyValueStore other;
    EXPECT_NE(automation::getLocalToken(other), token) << "drawn from the random source each time";
    // A value already stored is returned as it is, even though it does not match the generated
    // format.
    other.set(automation::LOCAL_TOKEN_KEY, QStringLiteral("abc_given"));
    EXPECT_EQ(automation::getLocalToken(other), QStringLiteral("abc_given"));
}

} // namespace
} // namespace vorpin::test
