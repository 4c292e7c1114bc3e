// The page is untrusted: a script inside it can call any command with anything. Every command
// of the rig, the controls and the settings refuses what breaks its rules, with a text naming
// the command, before anything reaches the rig.
#include "bridge/CommandRegistry.h"
#include "page/RigCommands.h"
#include "page/RigControlsCommands.h"
#include "page/SettingsFixture.h"
#include "rig/LightModes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// Puts the rig, controls and settings commands into one registry, so that the exhaustive test
// below walks every one of them.
class PageArgumentsTest : public SettingsFixture {
protected:
    PageArgumentsTest() {
        page::registerRigCommands(registry, facade, writer, sink());
        page::registerRigControlsCommands(registry, controls);
        page::registerSettingsCommands(registry, settingsParts());
    }

    // A refusal names the command, and nothing reached the rig or its record.
    void expectRefused(const QString& command, const QJsonObject& args, const std::string& what) {
        // A snapshot taken before the call; the checks afterwards prove that a refused call
        // changed neither the record nor the transport.
        const RigState before = state();
        const std::size_t writes = transport.writes.size();
        const CommandResult result =
            invoke(command.toLatin1().constData(), QJsonDocument(args).toJson(QJsonDocument::Compact).constData());
        EXPECT_FALSE(result.isOk()) << what;
        // The prefix check runs only on a refusal; an unexpected success has already been reported
        // by the EXPECT_FALSE above.
        if (!result.isOk()) {
            EXPECT_TRUE(result.error().startsWith(command + QLatin1Char(':')))
                << what << ": " << result.error().toStdString();
        }
        // Four fields of the record stand for "nothing reached the rig": profile, heat mode,
        // brightness and auto shut-off.
        EXPECT_EQ(transport.writes.size(), writes) << what;
        EXPECT_EQ(state().profile, before.profile) << what;
        EXPECT_EQ(state().heatMode, before.heatMode) << what;
        EXPECT_EQ(state().brightness, before.brightness) << what;
        EXPECT_EQ(state().autoShutOff, before.autoShutOff) << what;
    }
};

// A value of the argument's type inside its rules, so that each case below breaks one thing.
QJsonValue goodValue(const ArgSpec& spec) {
    // Numbers take the declared low bound, or 1 when none is declared; a profile limited to 1..5
    // gets 1, for example. "F" also meets rig_set_rig_unit's "F" or "C" rule. Any has no fixed
    // type, so it gets Null.
    switch (spec.type) {
    case ArgType::String:
        return QStringLiteral("F");
    case ArgType::Integer:
    case ArgType::Number:
        return spec.low.value_or(1);
    case ArgType::Boolean:
        return true;
    case ArgType::Object:
        return QJsonObject{};
    case ArgType::Array:
    case ArgType::StringList:
    case ArgType::ByteList:
        return QJsonArray{};
    case ArgType::Any:
        break;
    }
    return QJsonValue::Null;
}

// Values that break an argument's type or rules: another type, a huge text, past its range.
QList<std::pair<const char*, QJsonValue>> badValues(const ArgSpec& spec) {
    // One character over the limit, so it is the shortest text that breaks it.
    const QString huge(ArgSpec::DEFAULT_MAX_CHARS + 1, QLatin1Char('x'));
    QList<std::pair<const char*, QJsonValue>> bad;
    // An Any argument accepts every value, so there is nothing to break.
    if (spec.type == ArgType::Any)
        return bad;
    if (spec.type == ArgType::String) {
        bad << std::pair("a number for a text", QJsonValue(7)) << std::pair("a huge text", QJsonValue(huge));
        return bad;
    }
    // Every type other than text gets a digit written as text, "1", which shows that text is never
    // converted into a number or a list.
    bad << std::pair("a text", QJsonValue(QStringLiteral("1"))) << std::pair("a huge text", QJsonValue(huge));
    // Numbers without a declared range (temperatures, seconds) are clamped where they are used.
    if (spec.type == ArgType::Integer || spec.type == ArgType::Number)
        bad << std::pair("an object", QJsonValue(QJsonObject{}));
    // Just below is the bound minus 1 for whole numbers and minus 0.5 for others; with a low of 1,
    // an integer gets 0. ±1e300 checks that huge values do not wrap around.
    if (spec.low)
        bad << std::pair("just below", QJsonValue(*spec.low - (spec.type == ArgType::Integer ? 1 : 0.5)))
            << std::pair("far below", QJsonValue(-1e300));
    if (spec.high)
        bad << std::pair("just above", QJsonValue(*spec.high + (spec.type == ArgType::Integer ? 1 : 0.5)))
            << std::pair("far beyond", QJsonValue(1e300));
    // 1.5 has the right JSON type but is not whole.
    if (spec.type == ArgType::Integer)
        bad << std::pair("a fraction", QJsonValue(1.5));
    return bad;
}

} // namespace

// Every command, every argument: missing (or null, which is what a NaN becomes in JSON), of
// another type, a huge text, past its range.
TEST_F(PageArgumentsTest, EveryCommandRefusesBrokenArguments) {
    linkAndReport(StatusFrame{}, QStringLiteral("V2-261202"));
    // Writes made while linking are dropped before the loop runs.
    transport.writes.clear();
    int checked = 0;
    // Every registered command is covered, so a new command is tested as soon as it declares its
    // arguments.
    for (const QString& command : registry.names()) {
        const QList<ArgSpec> specs = registry.argumentsOf(command);
        QJsonObject good;
        // A fully valid argument set; each case below breaks exactly one argument of it and leaves
        // the rest valid.
        for (const ArgSpec& spec : specs)
            good.insert(spec.name, goodValue(spec));
        for (const ArgSpec& spec : specs) {
            const std::string where = command.toStdString() + " " + spec.name.toStdString();
            // Only required arguments are removed or nulled. Any is skipped because null is a
            // legal value for it.
            if (!spec.optional && spec.type != ArgType::Any) {
                QJsonObject missing = good;
                missing.remove(spec.name);
                expectRefused(command, missing, where + ": missing");
                // The same object, now holding the name with a null value instead of leaving it
                // out.
                missing.insert(spec.name, QJsonValue::Null);
                expectRefused(command, missing, where + ": null");
            }
            for (const auto& [what, value] : badValues(spec)) {
                QJsonObject broken = good;
                broken.insert(spec.name, value);
                expectRefused(command, broken, where + ": " + what);
                // Only bad-value cases are counted, not the missing and null ones.
                ++checked;
            }
        }
    }
    // If the registry declared no arguments, the loops would pass without checking anything; this
    // floor catches that.
    EXPECT_GT(checked, 50) << "the registry declared the commands' arguments";
}

// The rules automation applies, on the page's commands too.
TEST_F(PageArgumentsTest, TheRigsRulesHoldForThePage) {
    linkAndReport(StatusFrame{}, QStringLiteral("V2-250101")); // firmware without the winter themes
    transport.writes.clear();
    const struct {
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        {"rig_set_profile", R"({"profile":0})",
         "rig_set_profile: argument \"profile\" must be a whole number from 1 to 5"},
        {"rig_set_profile", R"({"profile":200})",
         "rig_set_profile: argument \"profile\" must be a whole number from 1 to 5"},
        {"rig_set_profile_temperature", R"({"profile":7,"temp":480})",
         "rig_set_profile_temperature: argument \"profile\" must be a whole number from 1 to 5"},
        {"rig_set_heat_mode", R"({"mode":200})",
         "rig_set_heat_mode: argument \"mode\" must be a heat-mode code (161, 177, 193, 209, 225, 241)"},
        {"rig_set_profile_mode", R"({"profile":2,"mode":0})",
         "rig_set_profile_mode: argument \"mode\" must be a heat-mode code (161, 177, 193, 209, 225, 241)"},
        {"rig_set_profile_custom_curve", R"({"profile":6,"points":[]})",
         "rig_set_profile_custom_curve: argument \"profile\" must be a whole number from 1 to 5"},
        {"rig_set_hold_time", R"({"seconds":30,"profile":0})",
         "rig_set_hold_time: argument \"profile\" must be a whole number from 1 to 5"},
        {"rig_set_auto_shut_off", R"({"minutes":255})",
         "rig_set_auto_shut_off: argument \"minutes\" must be a number from 0 to 60"},
        {"rig_set_auto_shut_off", R"({"minutes":-1})",
         "rig_set_auto_shut_off: argument \"minutes\" must be a number from 0 to 60"},
        {"rig_set_brightness", R"({"percent":101})",
         "rig_set_brightness: argument \"percent\" must be a number from 0 to 100"},
        {"lights_set_brightness", R"({"percent":-5})",
         "lights_set_brightness: argument \"percent\" must be a number from 0 to 100"},
        {"rig_set_light_mode", R"({"mode":99})", "rig_set_light_mode: argument \"mode\" must be a light mode's number"},
        {"rig_nudge_temp", R"({"direction":5})", "rig_nudge_temp: argument \"direction\" must be 1 (up) or -1 (down)"},
        {"profile_import", R"({"slot":0,"temperature":480,"holdTime":30,"modeIdx":0})",
         "profile_import: argument \"slot\" must be a whole number from 1 to 5"},
    };
    for (const auto& c : cases) {
        const CommandResult result = invoke(c.command, c.args);
        // An accepted call is shown as "(ok)", so a failure prints the difference instead of
        // reading the error of a success.
        EXPECT_EQ(result.isOk() ? QStringLiteral("(ok)") : result.error(), QString::fromUtf8(c.error))
            << c.command << " " << c.args;
    }
    // A light mode this firmware does not have.
    const LightMode* winter = nullptr;
    // Keeps the last mode that firmware 250101 lacks; that number matches the version reported at
    // the start of this test.
    for (const LightMode& mode : LIGHT_MODES)
        if (!isLightModeAvailable(mode, 250101))
            winter = &mode;
    ASSERT_NE(winter, nullptr);
    const QByteArray lockedArgs = QStringLiteral(R"({"mode":%1})").arg(winter->value).toLatin1();
    const CommandResult locked = invoke("rig_set_light_mode", lockedArgs.constData());
    EXPECT_EQ(locked.isOk() ? QString() : locked.error(),
              QStringLiteral("rig_set_light_mode: %1 is not available on this rig's firmware").arg(winter->name));
    // Covers the table above too: none of those refusals wrote anything.
    EXPECT_TRUE(transport.writes.empty());

    // The limits themselves are taken.
    for (const char* args : {R"({"minutes":0})", R"({"minutes":60})"})
        EXPECT_TRUE(invoke("rig_set_auto_shut_off", args).isOk()) << args;
    EXPECT_EQ(state().autoShutOff, 60);
    EXPECT_TRUE(invoke("rig_set_brightness", R"({"percent":40})").isOk());
    EXPECT_EQ(state().brightness, 40);
}

// Advanced stealth keeps the brightness at 0: the page cannot set it around the lock.
TEST_F(PageArgumentsTest, BrightnessIsLockedInAdvancedStealth) {
    linkAndReport();
    // The clock is advanced so the stealth change can settle before brightness is read as the
    // baseline.
    controls.setAdvancedStealth(true);
    clock.advance(5000);
    const int brightness = state().brightness;
    transport.writes.clear();
    const CommandResult result = invoke("rig_set_brightness", R"({"percent":80})");
    EXPECT_EQ(result.isOk() ? QString() : result.error(),
              QStringLiteral("rig_set_brightness: Brightness is locked while Advanced Stealth is on."));
    // The lights command reports the lock differently: it answers false instead of an error text.
    EXPECT_EQ(invoke("lights_set_brightness", R"({"percent":80})").value(), QJsonValue(false));
    EXPECT_TRUE(transport.writes.empty());
    EXPECT_EQ(state().brightness, brightness);
}
