// Every check of the executor with its text, in the order the checks run, on a real controller.
#include "AutomationFixture.h"
#include "profiles/HeatModes.h"

namespace vorpin::test {
namespace {

// Refusal shared by every row in which a heating rig is asked for a locked setting. The row
// "firing before the argument checks" sends temp 1, which the range check would refuse, so getting
// this text shows the firing check runs before any argument is read.
const QString FIRING =
    QStringLiteral("The rig is firing. Temps, modes, curves, hold time and profile are locked until the session ends.");
// Expected refusal for any set_mode argument that names no mode and carries no code the mode table
// holds. This covers digits sent as text, an unlisted code, and numbers far outside int range that
// must not wrap into a valid code.
const QString MODE_CHOICES = QStringLiteral("mode must be one of: steady, ascent, descent, valley, hill, custom");
// Firmware string set by the rows and tests that need features old firmware lacks. With it,
// quick_adjust reaches its own checks and "candy-cane" becomes an accepted light mode. A rig left
// with its default firmware has neither.
const QString NEW_FIRMWARE = QStringLiteral("2.1-261202-b");

// One fresh fixture per case of the table.
class ExecutorRefusal : public AutomationTest {
public:
    // gtest's Test::TestBody is pure virtual, so it is overridden empty; that lets the table loop
    // construct one fresh fixture per row instead of using TEST_F. The using-declarations make the
    // fixture's protected members public, so the free arrange functions below can reach them.
    void TestBody() override {}
    using AutomationTest::cleaning;
    using AutomationTest::holdUpdates;
    using AutomationTest::run;
    using AutomationTest::stealth;
    using RigTest::linkAndReport;
    using RigTest::service;
    using RigTest::transport;
};
using AutomationTest = ExecutorRefusal;

// One row of the refusal table: a setup applied after the first report, the action name, its JSON
// arguments, and the exact refusal text expected.
struct RefusalCase {
    const char* name;
    void (*arrange)(AutomationTest&); // after a linked rig's first report (profile 1, Steady, idle)
    const char* action;
    const char* args; // JSON text; empty for none
    // Compared with the outcome's refusal, or with "(accepted)" when there is none, so an accepted
    // command fails the row with a readable value.
    QString refusal;
};

// Setup for rows whose refusal needs nothing beyond the linked, idle rig on profile 1.
void nothing(AutomationTest&) {}
// Puts the rig mid-session with 60 seconds left and 3 extensions allowed. The add_time rows build
// on these numbers: countdown 81 is one past the 80-second threshold, and sessionExtend 3 equals
// maxExtensions 3.
void heating(AutomationTest& t) {
    rig::RigStatePatch p;
    p.heating = true;
    p.countdown = 60;
    p.maxExtensions = 3;
    t.core().updateState(p);
}
// Heating first, then the new firmware in a separate patch. Each updateState merges only the
// fields its patch sets, so both changes stay in effect.
void heatingNewFirmware(AutomationTest& t) {
    heating(t);
    rig::RigStatePatch p;
    p.linkFirmware = NEW_FIRMWARE;
    t.core().updateState(p);
}
// Builds an empty patch, lets edit set the fields a row needs, then applies it. The table's
// lambdas capture nothing, which is what lets them convert to these plain function pointers.
void patch(AutomationTest& t, void (*edit)(rig::RigStatePatch&)) {
    rig::RigStatePatch p;
    edit(p);
    t.core().updateState(p);
}

// Each row gets its own fixture, so rows share no state. Pairs of rows pin the precedence of the
// checks instead: connection, then first report and profile, then cleaning, then firing, then an
// unknown action name, then the argument checks, then the per-action locks such as hold.
const RefusalCase REFUSALS[] = {
    // The checks every action passes, in order (also names outside the set).
    {"no rig", [](AutomationTest& t) { patch(t, [](auto& p) { p.connected = false; }); }, "fly", "",
     QStringLiteral("No rig connected.")},
    {"no rig wins over cleaning",
     [](AutomationTest& t) {
         // Cleaning is turned on before the rig drops, so this row shows the connection check
         // answering even with cleaning running.
         t.cleaning = true;
         patch(t, [](auto& p) { p.connected = false; });
     },
     "start", "", QStringLiteral("No rig connected.")},
    {"no report yet", [](AutomationTest& t) { patch(t, [](auto& p) { p.a9ReceivedCount = 0; }); }, "start", "",
     QStringLiteral("The rig is still connecting.")},
    {"no profile yet", [](AutomationTest& t) { patch(t, [](auto& p) { p.profile = 0; }); }, "stop", "",
     QStringLiteral("The rig is still connecting.")},
    {"cleaning wins over firing",
     [](AutomationTest& t) {
         // Both cleaning and heating hold here, and temp 420 is in range, so only the order of the
         // cleaning and firing checks decides which text comes back.
         heating(t);
         t.cleaning = true;
     },
     "set_temperature", R"({"temp":420})", QStringLiteral("Cleaning assist is running.")},
    {"firing before the argument checks", heating, "set_temperature", R"({"temp":1})", FIRING},
    {"firing locks the profile", heating, "set_profile", R"({"profile":2})", FIRING},
    {"firing locks modes", heating, "set_mode", R"({"mode":"hill"})", FIRING},
    {"firing locks curves", heating, "set_curve", "{}", FIRING},
    {"firing locks hold time", heating, "set_hold_time", R"({"seconds":30})", FIRING},
    {"unknown action", nothing, "fly", "{}", QStringLiteral("Unknown action \"fly\".")},
    // Whole numbers: no texts, no fractions, within range.
    {"temp too low", nothing, "set_temperature", R"({"temp":299})",
     QStringLiteral("temp must be a whole number from 300 to 650")},
    {"temp fraction", nothing, "set_temperature", R"({"temp":420.5})",
     QStringLiteral("temp must be a whole number from 300 to 650")},
    {"temp as text", nothing, "set_temperature", R"({"temp":"420"})",
     QStringLiteral("temp must be a whole number from 300 to 650")},
    {"args not an object", nothing, "set_temperature", "[420]",
     QStringLiteral("temp must be a whole number from 300 to 650")},
    {"temp checked before profile", nothing, "set_temperature", R"({"temp":700,"profile":9})",
     QStringLiteral("temp must be a whole number from 300 to 650")},
    {"profile out of range", nothing, "set_temperature", R"({"temp":420,"profile":6})",
     QStringLiteral("profile must be a whole number from 1 to 5")},
    {"active profile on custom", [](AutomationTest& t) { patch(t, [](auto& p) { p.heatMode = 241; }); },
     "set_temperature", R"({"temp":420})",
     QStringLiteral("This profile is on Custom, where the curve sets the temperature.")},
    {"other profile on custom",
     [](AutomationTest& t) { patch(t, [](auto& p) {
                                 // Marks only profile 3 as Custom, with the same code 241 the
                                 // previous row puts on the active mode. set_temperature with
                                 // "profile":3 is therefore refused for that profile, and the text
                                 // names it by number.
                                 p.profileModes = rig::ProfileValues{{3, 241}};
                             }); },
     "set_temperature", R"({"temp":420,"profile":3})",
     QStringLiteral("Profile 3 is on Custom, where the curve sets the temperature.")},
    {"set_profile needs a profile", nothing, "set_profile", "{}",
     QStringLiteral("profile must be a whole number from 1 to 5")},
    {"mode digits as text", nothing, "set_mode", R"({"mode":"209"})", MODE_CHOICES},
    {"mode code not in the table", nothing, "set_mode", R"({"mode":208})", MODE_CHOICES},
    {"mode code far beyond any int", nothing, "set_mode", R"({"mode":1e300})", MODE_CHOICES},
    {"mode code far below any int", nothing, "set_mode", R"({"mode":-1e300})", MODE_CHOICES},
    {"temperature far beyond any int", nothing, "set_temperature", R"({"temp":1e300})",
     QStringLiteral("temp must be a whole number from 300 to 650")},
    {"mode checked before hold", [](AutomationTest& t) { patch(t, [](auto& p) { p.holdActive = true; }); }, "set_mode",
     R"({"mode":"x"})", MODE_CHOICES},
    {"mode during hold", [](AutomationTest& t) { patch(t, [](auto& p) { p.holdActive = true; }); }, "set_mode",
     R"({"mode":"hill"})", QStringLiteral("Modes are locked while hold is on.")},
    {"hold time too short", nothing, "set_hold_time", R"({"seconds":14})",
     QStringLiteral("seconds must be a whole number from 15 to 90")},
    {"hold time during hold", [](AutomationTest& t) { patch(t, [](auto& p) { p.holdActive = true; }); },
     "set_hold_time", R"({"seconds":30})", QStringLiteral("Hold time is locked while hold is on.")},
    // Curves.
    {"points missing", nothing, "set_curve", "{}", QStringLiteral("points must be a list of 2 to 6 {temp, time}")},
    {"one point", nothing, "set_curve", R"({"points":[{"temp":400,"time":0}]})",
     QStringLiteral("points must be a list of 2 to 6 {temp, time}")},
    {"seven points", nothing, "set_curve", R"({"points":[{},{},{},{},{},{},{}]})",
     QStringLiteral("points must be a list of 2 to 6 {temp, time}")},
    {"null point", nothing, "set_curve", R"({"points":[{"temp":400,"time":0},null]})",
     QStringLiteral("point 2 temp must be a whole number from 250 to 650")},
    {"point time out of range", nothing, "set_curve", R"({"points":[{"temp":400,"time":0},{"temp":400,"time":91}]})",
     QStringLiteral("point 2 time must be a whole number from 0 to 90")},
    {"first point late", nothing, "set_curve", R"({"points":[{"temp":400,"time":5},{"temp":420,"time":10}]})",
     QStringLiteral("the first point's time must be 0")},
    {"points too close", nothing, "set_curve",
     R"({"points":[{"temp":400,"time":0},{"temp":410,"time":10},{"temp":410,"time":10}]})",
     QStringLiteral("point 3 must come at least 1s after point 2")},
    {"rises too fast", nothing, "set_curve", R"({"points":[{"temp":400,"time":0},{"temp":460,"time":5}]})",
     QStringLiteral("point 1 to 2 rises 12.0°F/s; the heater can do 10°F/s")},
    {"falls too fast", nothing, "set_curve",
     R"({"points":[{"temp":400,"time":0},{"temp":450,"time":10},{"temp":340,"time":40}]})",
     QStringLiteral("point 2 to 3 falls 3.7°F/s; it can cool 3°F/s")},
    {"curve during hold", [](AutomationTest& t) { patch(t, [](auto& p) { p.holdActive = true; }); }, "set_curve",
     R"({"points":[{"temp":400,"time":0},{"temp":450,"time":10}]})",
     QStringLiteral("The curve is locked while hold is on.")},
    // Lights: only what this firmware offers (no firmware date: no seasonal themes).
    {"light unknown on old firmware", nothing, "set_light_mode", R"({"mode":"Candy Cane"})",
     QStringLiteral("Unknown light mode for this rig. Try: Stealth, Calm, Purple, Blue, Cyan, Green, Yellow, Orange, "
                    "Red, Pink, Cali Sunset, Purple Haze, Northern Lights, Vegas Nights, Blue Dream, Strawberry Cough, "
                    "Florida Groves, Lime Light, Blue Cheese, Golden Goat, Grape Ape, Miami Vice, Purple Urkle")},
    {"brightness out of range", nothing, "set_brightness", R"({"value":101})",
     QStringLiteral("value must be a whole number from 0 to 100")},
    {"brightness in stealth", [](AutomationTest& t) { t.stealth = true; }, "set_brightness", R"({"value":50})",
     QStringLiteral("Brightness is locked while Advanced Stealth is on.")},
    {"stealth needs a boolean", nothing, "set_stealth", R"({"enabled":"yes"})",
     QStringLiteral("enabled must be true or false")},
    {"haptic needs a boolean", nothing, "set_haptic", R"({"enabled":1})",
     QStringLiteral("enabled must be true or false")},
    {"auto off out of range", nothing, "set_auto_off", R"({"minutes":61})",
     QStringLiteral("minutes must be a whole number from 0 to 60")},
    // The session.
    {"add time idle", nothing, "add_time", "", QStringLiteral("Not heating.")},
    {"add time at the most",
     [](AutomationTest& t) {
         // Extensions are still left here (0 of 3 used), so the refusal comes from
         // sessionMaxReached alone.
         heating(t);
         patch(t, [](auto& p) { p.sessionMaxReached = true; });
     },
     "add_time", "", QStringLiteral("This session is already at the most time the rig allows.")},
    {"add time out of extensions",
     [](AutomationTest& t) {
         // sessionExtend 3 equals the maxExtensions of 3 set by heating. Running out of extensions
         // gives the same text as reaching the maximum.
         heating(t);
         patch(t, [](auto& p) { p.sessionExtend = 3; });
     },
     "add_time", "", QStringLiteral("This session is already at the most time the rig allows.")},
    {"add time too early",
     [](AutomationTest& t) {
         // A countdown of 81 is one second above the 80 at which +10 becomes available; the
         // snapshot test below checks that 80 itself passes.
         heating(t);
         patch(t, [](auto& p) { p.countdown = 81; });
     },
     "add_time", "", QStringLiteral("+10 is available once 80 seconds or less are left.")},
    {"quick adjust direction", heatingNewFirmware, "quick_adjust", R"({"direction":"left"})",
     QStringLiteral("direction must be \"up\" or \"down\"")},
    {"quick adjust idle", nothing, "quick_adjust", R"({"direction":"up"})",
     QStringLiteral("Not heating. Quick adjust only works mid-session; use set_temperature otherwise.")},
    {"quick adjust old firmware", heating, "quick_adjust", R"({"direction":"up"})",
     QStringLiteral("This rig's firmware doesn't have quick adjust. Update it in the Dr. Dabber app.")},
    {"quick adjust during hold",
     [](AutomationTest& t) {
         // New firmware, so the firmware check passes and the hold lock is what refuses.
         heatingNewFirmware(t);
         patch(t, [](auto& p) { p.holdActive = true; });
     },
     "quick_adjust", R"({"direction":"up"})", QStringLiteral("Quick adjust is off while hold is on.")},
    {"quick adjust at +50",
     [](AutomationTest& t) {
         // An offset already at +50 refuses a further "up". The next row mirrors this with -50 and
         // "down".
         heatingNewFirmware(t);
         patch(t, [](auto& p) { p.tempOffset = 50; });
     },
     "quick_adjust", R"({"direction":"up"})",
     QStringLiteral("This session is already +50°F, the most the rig allows.")},
    {"quick adjust at -50",
     [](AutomationTest& t) {
         heatingNewFirmware(t);
         patch(t, [](auto& p) { p.tempOffset = -50; });
     },
     "quick_adjust", R"({"direction":"down"})",
     QStringLiteral("This session is already -50°F, the most the rig allows.")},
};

// Each row runs on a fresh fixture: link, first report, arrange, run. The checks are the exact
// refusal text, that no frame went out, and that no hold-time update was recorded.
TEST(ExecutorRefusals, EachCheckAnswersItsTextInOrder) {
    for (const RefusalCase& c : REFUSALS) {
        SCOPED_TRACE(c.name);
        ExecutorRefusal t;
        t.linkAndReport();
        c.arrange(t);
        // Counted after arrange, so only writes caused by the refused command itself could change
        // the count.
        const auto framesBefore = t.transport.writes.size();
        const Executed outcome = t.run(QString::fromLatin1(c.action), json(c.args));
        EXPECT_EQ(outcome.refusal.value_or(QStringLiteral("(accepted)")), c.refusal);
        EXPECT_EQ(t.transport.writes.size(), framesBefore) << "a refused command sends nothing";
        // A refused set_hold_time, or any other refused command, must leave the per-profile hold
        // store untouched.
        EXPECT_TRUE(t.holdUpdates.empty());
    }
}

// Walks snapshot.profiles[profile][field]. Qt yields an undefined value or an empty object at each
// missing step, so an absent path compares unequal instead of failing.
QJsonValue at(const QJsonObject& snapshot, const char* profile, const char* field) {
    return snapshot.value("profiles").toObject().value(profile).toObject().value(field);
}

// Starts every test from the same linked, reported, idle rig as the refusal table.
class Executor : public vorpin::test::AutomationTest {
protected:
    void SetUp() override { linkAndReport(); }
};

TEST_F(Executor, ModesByKeyWithPunctuationOrByCode) {
    // Three spellings, each accepted: a key with punctuation and capitals, code 209, and a key
    // padded with spaces. The last one, " HILL ", decides the mode left on the rig.
    for (const char* args : {R"({"mode":"Valley!"})", R"({"mode":209})", R"({"mode":" HILL "})"}) {
        SCOPED_TRACE(args);
        const Executed outcome = run(QStringLiteral("set_mode"), json(args));
        ASSERT_FALSE(outcome.refusal) << outcome.refusal->toStdString();
    }
    EXPECT_EQ(state().heatMode, profiles::MODE_HILL);
    // Whatever spelling was sent, the snapshot reports the mode by its lower-case key.
    EXPECT_EQ(run(QStringLiteral("set_mode"), json(R"({"mode":"valley"})")).snapshot.value("mode"),
              QStringLiteral("valley"));
}

// With an explicit profile, temperature and hold time go to that profile's stored values and not
// to the active target. The recorded hold update is a (profile, seconds) pair.
TEST_F(Executor, OtherProfilesGoThroughTheProfileOperations) {
    Executed outcome = run(QStringLiteral("set_temperature"), json(R"({"temp":420,"profile":3})"));
    ASSERT_FALSE(outcome.refusal);
    EXPECT_EQ(state().profileTemps.value(3), 420);
    EXPECT_EQ(at(outcome.snapshot, "3", "temp"), 420);

    outcome = run(QStringLiteral("set_hold_time"), json(R"({"seconds":45,"profile":2})"));
    ASSERT_FALSE(outcome.refusal);
    EXPECT_EQ(holdUpdates, (std::vector<std::pair<int, int>>{{2, 45}}));
    EXPECT_EQ(at(outcome.snapshot, "2", "hold_time"), 45);
}

// Light modes resolve from a display name in any case, or from a number. "candy-cane" with a
// hyphen only resolves once the newer firmware is set, as the "light unknown on old firmware" row
// shows.
TEST_F(Executor, LightModesByNameOrValueWithinTheFirmware) {
    Executed outcome = run(QStringLiteral("set_light_mode"), json(R"({"mode":"purple haze"})"));
    ASSERT_FALSE(outcome.refusal);
    EXPECT_EQ(state().lightMode, 11);
    EXPECT_EQ(outcome.snapshot.value("light_mode"), QStringLiteral("Purple Haze"));

    // The patch is built in an immediately invoked lambda, so it can be passed as a single
    // expression.
    setState([] {
        rig::RigStatePatch p;
        p.linkFirmware = NEW_FIRMWARE;
        return p;
    }());
    outcome = run(QStringLiteral("set_light_mode"), json(R"({"mode":"candy-cane"})"));
    ASSERT_FALSE(outcome.refusal);
    EXPECT_EQ(state().lightMode, 18);
    ASSERT_FALSE(run(QStringLiteral("set_light_mode"), json(R"({"mode":26})")).refusal);
    EXPECT_EQ(state().lightMode, 26);
}

TEST_F(Executor, StartWhileHeatingAnswersAlreadyAndSendsNothing) {
    Executed outcome = run(QStringLiteral("start"), QJsonValue());
    ASSERT_FALSE(outcome.refusal);
    EXPECT_TRUE(state().heating);
    EXPECT_FALSE(outcome.snapshot.contains("already"));
    // Counted after the first start's own frames, so any frame from the repeated start would show
    // here.
    const auto frames = transport.writes.size();

    outcome = run(QStringLiteral("start"), QJsonValue());
    ASSERT_FALSE(outcome.refusal);
    EXPECT_EQ(outcome.snapshot.value("already"), true);
    EXPECT_EQ(transport.writes.size(), frames);

    ASSERT_FALSE(run(QStringLiteral("stop"), QJsonValue()).refusal);
    EXPECT_FALSE(state().heating);
    // A second stop also answers already:true instead of being refused.
    EXPECT_EQ(run(QStringLiteral("stop"), QJsonValue()).snapshot.value("already"), true);
}

TEST_F(Executor, StealthAndTheRestReachTheirSettings) {
    ASSERT_FALSE(run(QStringLiteral("set_stealth"), json(R"({"enabled":true})")).refusal);
    // Each stealth value written is recorded in order; one enable gives exactly one true.
    EXPECT_EQ(stealthWrites, std::vector<bool>{true});
    ASSERT_FALSE(run(QStringLiteral("set_brightness"), json(R"({"value":40})")).refusal);
    EXPECT_EQ(state().brightness, 40);
    ASSERT_FALSE(run(QStringLiteral("set_haptic"), json(R"({"enabled":false})")).refusal);
    EXPECT_FALSE(state().haptic);
    ASSERT_FALSE(run(QStringLiteral("set_auto_off"), json(R"({"minutes":30})")).refusal);
    EXPECT_EQ(state().autoShutOff, 30);
    ASSERT_FALSE(run(QStringLiteral("set_profile"), json(R"({"profile":2})")).refusal);
    EXPECT_EQ(state().profile, 2);
    // Both slopes sit exactly on the limits. 400 to 500 in 10 s is 10°F/s, the heating maximum,
    // and 500 to 470 in 10 s is 3°F/s, the cooling maximum. In the table, 400 to 460 in 5 s
    // (12°F/s) and 450 to 340 in 30 s (about 3.7°F/s) are refused.
    const Executed curve =
        run(QStringLiteral("set_curve"),
            json(R"({"points":[{"temp":400,"time":0},{"temp":500,"time":10},{"temp":470,"time":20}]})"));
    ASSERT_FALSE(curve.refusal);
    EXPECT_EQ(state().customCurve, (profiles::Curve{{400, 0}, {500, 10}, {470, 20}}));
}

// Quick adjust needs the newer firmware and a running session, so the test sets the firmware and
// starts before adjusting. One "up" moves the offset from 0 to 5.
TEST_F(Executor, QuickAdjustMovesTheSessionFiveDegrees) {
    setState([] {
        rig::RigStatePatch p;
        p.linkFirmware = NEW_FIRMWARE;
        return p;
    }());
    ASSERT_FALSE(run(QStringLiteral("start"), QJsonValue()).refusal);
    const Executed outcome = run(QStringLiteral("quick_adjust"), json(R"({"direction":"up"})"));
    ASSERT_FALSE(outcome.refusal) << outcome.refusal->toStdString();
    EXPECT_EQ(state().tempOffset, 5);
    EXPECT_EQ(outcome.snapshot.value("temp_offset"), 5);
}

} // namespace
} // namespace vorpin::test
