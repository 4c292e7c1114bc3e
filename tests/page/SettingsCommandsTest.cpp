// The sheets' commands and the settings' bindings to the rig, through the command registry.
#include "page/SettingsCommands.h"
#include "bridge/CommandRegistry.h"
#include "extras/SupportPrompt.h"
#include "page/PageCommandTest.h"
#include "page/SettingsFixture.h"
#include "page/ShareCommands.h"
#include "page/SupportPromptCommands.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileWriter.h"
#include "profiles/ShareImporter.h"
#include "rig/ControlScreenModel.h"
#include "rig/RigControls.h"
#include "rig/RigProfileOps.h"
#include "settings/AppSettings.h"
#include "settings/CleaningAssist.h"
#include "settings/LowBatteryAlert.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// Registers the settings, share and support-prompt commands on the fixture's registry, so each
// test drives them by name through invoke() and reads what they published through payloadsOf().
class SettingsCommandsTest : public SettingsFixture {
protected:
    // The one SettingsParts value goes both to the command registration and to connectSettings, so
    // the commands and the events sent to sink() act on the same fixture objects; screen, importer
    // and prompt are members of this class and are already built when this body runs.
    SettingsCommandsTest() {
        const page::SettingsParts parts = settingsParts();
        page::registerSettingsCommands(registry, parts);
        page::connectSettings(parts, sink());
        page::registerShareCommands(registry, facade, screen, importer);
        page::publishShareImport(importer, screen, sink());
        page::registerSupportPrompt(registry, prompt, facade, settings, QStringLiteral("https://x.example/give"),
                                    sink());
    }
    // Lowercase hex of the newest frame sent to the transport, or an empty array when nothing was
    // sent, so tests compare frames as short strings.
    QByteArray lastWrite() const {
        return transport.writes.empty() ? QByteArray() : transport.writes.back().value.toHex();
    }

    // Declared before importer and prompt, and built after every base-fixture member it reads.
    ControlScreenModel screen{facade, controls, holdDurations};
    profiles::ShareImporter importer{writer};
    // The answer callback writes TamselShown through the app-settings store, so an answer reaches
    // settings subscribers, as the support test checks.
    extras::SupportPrompt prompt{store, clock, [this](const QString& answer) {
                                     settings.writeAppSetting(settings::AppSetting::TamselShown, answer);
                                 }};
};

} // namespace

// The cases run in order against one store, so a refused write is shown by the previous value
// staying: the string "35" leaves the "5" that the threshold of 3 was stored as; names that are
// refused or unknown must leave their key absent.
TEST_F(SettingsCommandsTest, WritesGoThroughTheStoreAndBadOnesAreRefused) {
    struct Case {
        const char* args;
        bool ok;
        const char* key;
        // A null stored value means the key must not exist at all.
        const char* stored;
    };
    const Case cases[] = {
        {R"({"name":"lowBatteryThreshold","value":3})", true, "switch2_lowbat_threshold", "5"},
        {R"({"name":"lowBatteryThreshold","value":"35"})", false, "switch2_lowbat_threshold", "5"},
        {R"({"name":"tamselShown","value":"yes"})", true, "switch2_tamsel_shown", "yes"},
        {R"({"name":"tamselShown","value":"sure"})", false, "switch2_tamsel_shown", "yes"},
        {R"({"name":"nativePromoDismissed","value":1})", false, "switch2_native_promo_dismissed", nullptr},
        {R"({"name":"lowBatteryDismissed","value":true})", true, "switch2_lowbat_dismissed", "1"},
        {R"({"name":"lowBatteryEnabled","value":true})", true, "switch2_lowbat_dismissed", "0"},
        {R"({"name":"autoConnect","value":true})", true, "switch2_autoconnect", "1"},
        {R"({"name":"switch2_stealth","value":true})", false, "switch2_stealth", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(invoke("settings_write", c.args).isOk(), c.ok);
        const auto stored = store.get(QString::fromLatin1(c.key));
        // nullptr becomes std::nullopt, so absence, not an empty string, is what gets compared.
        EXPECT_EQ(stored, c.stored ? std::optional(QString::fromLatin1(c.stored)) : std::nullopt);
    }
    // Gathered over all nine cases; refused writes publish nothing.
    const QList<QJsonValue> changes = payloadsOf("settings:changed");
    ASSERT_EQ(changes.size(), 6); // one per stored change; turning the warning on stores two
    // The newest change is the autoConnect write, made locally, and it carries the settings with
    // autoConnect now true.
    EXPECT_EQ(changes.back()[QStringLiteral("source")], QStringLiteral("local"));
    EXPECT_EQ(changes.back()[QStringLiteral("settings")][QStringLiteral("autoConnect")], true);
}

TEST_F(SettingsCommandsTest, AdvancedStealthDimsTheRigAndBrightnessIsRefusedMeanwhile) {
    // The rig first reports a brightness of 70, which must come back when stealth mode ends.
    linkAndReport(StatusFrame{.brightness = 70});
    ASSERT_TRUE(invoke("settings_write", R"({"name":"advancedStealth","value":true})").isOk());
    EXPECT_TRUE(core().isStealthMode());
    EXPECT_EQ(state().brightness, 0);
    // Write count taken so the refused brightness command can be shown to send no frame.
    const std::size_t writes = transport.writes.size();
    // While stealth is on, the brightness command answers false.
    EXPECT_EQ(invoke("lights_set_brightness", R"({"percent":40})").value(), false);
    EXPECT_EQ(transport.writes.size(), writes);

    ASSERT_TRUE(invoke("settings_write", R"({"name":"advancedStealth","value":false})").isOk());
    EXPECT_EQ(state().brightness, 70) << "the last brightness above 0 comes back";
    // Once stealth is off the same command answers true and the new level is taken.
    EXPECT_EQ(invoke("lights_set_brightness", R"({"percent":40})").value(), true);
    EXPECT_EQ(state().brightness, 40);
}

// A name of only spaces answers false and sends nothing; spaces around a real name are trimmed
// before it reaches the device.
TEST_F(SettingsCommandsTest, DeviceNameIsTrimmedAndAnEmptyOneIsNotSent) {
    linkAndReport();
    const std::size_t writes = transport.writes.size();
    EXPECT_EQ(invoke("settings_save_device_name", R"({"name":"   "})").value(), false);
    EXPECT_EQ(transport.writes.size(), writes);
    EXPECT_EQ(invoke("settings_save_device_name", R"({"name":"  Bench rig  "})").value(), true);
    EXPECT_EQ(service->device().getDeviceName(), QStringLiteral("Bench rig"));
}

TEST_F(SettingsCommandsTest, NumberBoxCommitsClampedChanges) {
    const QJsonObject sixty{{QStringLiteral("value"), 60}};
    // The typed text, not the old value, is read and clamped: 75 is above the maximum of 60, so 60
    // is committed.
    EXPECT_EQ(invoke("settings_number_commit", R"({"text":"75","value":15,"min":0,"max":60})").value(), sixty);
    const QJsonObject none{{QStringLiteral("value"), QJsonValue::Null}};
    // Text that is not a number commits nothing: the value comes back as JSON null.
    EXPECT_EQ(invoke("settings_number_commit", R"({"text":"x","value":15,"min":0,"max":60})").value(), none);
}

// Battery reports of 21, 20 and 19 open the dialog once, with 20; the report of 19 opens no second
// one.
TEST_F(SettingsCommandsTest, TheRigsBatteryReachesTheWarning) {
    linkAndReport(StatusFrame{.battery = 21});
    service->handleNotificationData(StatusFrame{.battery = 20}.bytes());
    service->handleNotificationData(StatusFrame{.battery = 19}.bytes());
    EXPECT_EQ(dialogs, std::vector<int>{20});
}

TEST_F(SettingsCommandsTest, CleaningStartsOnTheRigCountsDownFromTheReportedTemperatureAndStops) {
    linkAndReport(StatusFrame{.temp = 120});
    ASSERT_EQ(invoke("cleaning_start").value(), true);
    // The start frame is compared in hex, as lastWrite() returns it.
    EXPECT_EQ(lastWrite(), "c604aac6");
    EXPECT_EQ(payloadsOf("cleaning:state").back()[QStringLiteral("phase")], QStringLiteral("heating"));
    // While heating, cleaning_close reports the sheet as not closable.
    EXPECT_FALSE(invoke("cleaning_close").value()[QStringLiteral("closable")].toBool());
    // A report of 201 starts the countdown, published as 30 seconds remaining.
    service->handleNotificationData(StatusFrame{.temp = 201}.bytes());
    EXPECT_EQ(payloadsOf("cleaning:state").back()[QStringLiteral("remaining")], 30);
    // Thirty seconds on the virtual clock end the countdown: a stop frame is the newest write and
    // the phase is complete.
    clock.advance(30000);
    EXPECT_EQ(lastWrite(), "c60400c6");
    EXPECT_EQ(payloadsOf("cleaning:state").back()[QStringLiteral("phase")], QStringLiteral("complete"));
}

TEST_F(SettingsCommandsTest, TheCleaningStateReachesThePageOnlyWhenItChanges) {
    linkAndReport(StatusFrame{.temp = 120});
    // Baseline count once the rig has linked and reported.
    const qsizetype shown = payloadsOf("cleaning:state").size();
    for (int i = 0; i < 3; ++i) // the rig's status report, re-sent every second while idle
        service->handleNotificationData(StatusFrame{.temp = 120}.bytes());
    // Identical reports change nothing, so no new state is published.
    EXPECT_EQ(payloadsOf("cleaning:state").size(), shown);
    // A patch that only marks the rig disconnected changes the cleaning state, which is published
    // once, with starting no longer offered.
    rig::RigStatePatch dropped;
    dropped.connected = false;
    setState(dropped);
    ASSERT_EQ(payloadsOf("cleaning:state").size(), shown + 1);
    EXPECT_FALSE(payloadsOf("cleaning:state").back()[QStringLiteral("canStart")].toBool());
}

TEST_F(SettingsCommandsTest, PreviewAnswersRowsOrTheTextToShow) {
    struct Case {
        const char* code;
        const char* error;
        const char* detail;
    };
    // Bad codes still succeed as commands, and the failure text comes back in the value's "error"
    // field; spaces around a code are ignored, as the fourth case shows.
    const Case cases[] = {
        {"", "Invalid code — check it was copied correctly", nullptr},
        {"ZB4AAAAAAAAAA", "Invalid code — check it was copied correctly", nullptr},
        {"AAAAAAAAAAAAAAAA", "No profiles found in this code", nullptr},
        {"  ZB4AAAAAAAAAAAAA ", nullptr, "500°F · Steady · 30s"},
        {"AAALRbQAAAAAAAAAAksAZA8", nullptr, "480°F · Custom [400°F/0s, 450°F/15s] · 45s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Built through QJsonDocument so every code, the empty one included, is sent as a proper
        // JSON string.
        const QJsonObject args{{QStringLiteral("code"), QString::fromLatin1(c.code)}};
        const CommandResult answer = invoke("share_preview", QJsonDocument(args).toJson().constData());
        ASSERT_TRUE(answer.isOk());
        if (c.error) {
            // The expected texts hold non-ASCII characters such as the dash and the degree sign,
            // so they are read as UTF-8.
            EXPECT_EQ(answer.value()[QStringLiteral("error")], QString::fromUtf8(c.error));
        } else {
            const QJsonArray rows = answer.value()[QStringLiteral("profiles")].toArray();
            // Each valid code here holds exactly one profile.
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0][QStringLiteral("detail")], QString::fromUtf8(c.detail));
        }
    }
}

TEST_F(SettingsCommandsTest, APreviewShownBeforeAUnitChangeIsShownAgainInTheNewUnit) {
    invoke("share_preview", R"({"code":"ZB4AAAAAAAAAAAAA"})");
    // Cleared so that only events caused by the unit change are counted.
    events.clear();
    // Switching to Celsius republishes the preview once, with its detail converted.
    screen.setUnit(profiles::TemperatureUnit::Celsius);
    const QList<QJsonValue> published = payloadsOf("share:import");
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0][QStringLiteral("profiles")][0][QStringLiteral("detail")],
              QStringLiteral("260°C · Steady · 30s"));
    // The import state answered on request matches what was published.
    EXPECT_EQ(invoke("share_import_state").value()[QStringLiteral("profiles")][0][QStringLiteral("detail")],
              QStringLiteral("260°C · Steady · 30s"));
    screen.setUnit(profiles::TemperatureUnit::Celsius);
    EXPECT_EQ(payloadsOf("share:import").size(), 1) << "the same unit again changes nothing";
}

TEST_F(SettingsCommandsTest, TheSupportAnswerGoesThroughTheSettingsStoreAndOneFromElsewhereClosesThePrompt) {
    QStringList heard;
    // One entry per settings notification, empty when no answer is stored.
    settings.subscribeAppSettings(
        [&heard](const settings::AppSettings& s, const QString&) { heard << s.tamselShown.value_or(QString()); });
    // Written straight to the key-value store; the prompt only sees it once answerChanged() is
    // called.
    store.set(extras::SESSIONS_DONE_KEY, QStringLiteral("3"));
    prompt.answerChanged(); // the stored count and answer read again: the prompt is due
    // The prompt opens only after PROMPT_DELAY_MS on the virtual clock.
    clock.advance(extras::PROMPT_DELAY_MS);
    ASSERT_TRUE(prompt.isOpen());
    EXPECT_TRUE(invoke("support_answer", R"({"answer":"yes"})").isOk());
    // The answer reached subscribers once, through the prompt's callback into the settings store.
    EXPECT_EQ(heard, QStringList{QStringLiteral("yes")});
    EXPECT_FALSE(prompt.isOpen());

    // Another device's answer arrives with the synchronised settings while the prompt is open.
    store.remove(extras::SUPPORT_ANSWER_KEY);
    // With the stored answer gone, the prompt is due again.
    prompt.answerChanged();
    clock.advance(extras::PROMPT_DELAY_MS);
    ASSERT_TRUE(prompt.isOpen());
    // Cleared so the support:state checked below comes from the remote settings.
    events.clear();
    // An answer arriving with remote settings closes the prompt that is showing and publishes it
    // as closed.
    settings.applyRemoteSettings({.tamselShown = QStringLiteral("no")});
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_EQ(payloadsOf("support:state").back()[QStringLiteral("open")], false);
}

TEST_F(SettingsCommandsTest, ExportCarriesTheCheckedRigProfilesAndUnreportedOnesAsDefaults) {
    // Nothing reported: five times 500 °F, 30 s, Steady; only slot 1 checked gives the example code.
    EXPECT_EQ(invoke("share_export", R"({"include":[true,false,false,false,false]})").value(),
              QStringLiteral("ZB4AAAAAAAAAAAAA"));
    // The rows list all five slots whatever was included, and an unreported slot shows the
    // defaults.
    const QJsonArray rows = invoke("share_export_rows").value().toArray();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4][QStringLiteral("detail")], QStringLiteral("500°F · Steady · 30s"));
}
