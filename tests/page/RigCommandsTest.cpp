// The page's rig commands through the command registry: argument checks, results, the
// "rig:state" partials and profile_import with its progress lines.
#include "page/RigCommands.h"
#include "bridge/CommandRegistry.h"
#include "page/PageCommandTest.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileWriter.h"
#include "rig/HoldDurationSync.h"
#include "rig/RigProfileOps.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::rig;
using namespace vorpin::test;

namespace {

// Parses JSON text into an object for comparing event payloads.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Registers the rig commands and publishes rig state into the recording sink, so tests see both
// the answers and the "rig:state" partials.
class RigCommandsTest : public PageCommandTest {
protected:
    RigCommandsTest() {
        page::registerRigCommands(registry, facade, writer, sink());
        page::publishRigState(facade, sink());
    }

    // The constructor body runs after every member is built, so writer already exists when it is
    // registered. holdDurations and ops are declared before writer because writer takes both.
    profiles::HoldDurations holdDurations{store, clock};
    RigProfileOps ops{*service};
    profiles::ProfileWriter writer{ops, holdDurations, clock};
    HoldDurationSync holdDurationSync{facade, holdDurations, ops};
};

} // namespace

TEST_F(RigCommandsTest, CommandsAnswerWithTheOperationsResult) {
    linkAndReport(StatusFrame{}, QStringLiteral("V2-261202"));
    transport.writes.clear();
    struct Case {
        const char* command;
        const char* args;
        QJsonValue result;
        // Any frame listed must be the only write the command makes.
        const char* frame; // hex, or empty for none
    };
    // Fractional values are accepted (480.4, 44.5). Some commands answer false or null rather than
    // true; stealth mode answers null and yet still takes effect, as the check after the loop
    // shows.
    const Case cases[] = {
        {"rig_set_profile_temperature", R"({"profile":2,"temp":480.4})", true, "b3080201e000f8b3"},
        {"rig_set_hold_time", R"({"seconds":20})", true, "b7060100 14b7"},
        {"rig_set_hold_time", R"({"seconds":44.5,"profile":3})", true, "b70603002db7"},
        {"rig_set_profile_custom_curve", R"({"profile":4,"points":[{"tempF":480,"timeSecs":0}]})", true, ""},
        {"rig_nudge_temp", R"({"direction":1})", false, ""},
        {"rig_start_clean", "{}", true, "c604aac6"},
        {"rig_set_device_name", R"({"name":"Dab"})", true, ""},
        {"rig_get_device_name", "{}", QStringLiteral("Dab"), ""},
        {"rig_get_device_serial", "{}", QJsonValue(QJsonValue::Null), ""},
        {"rig_toggle_hold", "{}", QJsonValue(QJsonValue::Null), ""},
        {"rig_set_stealth_mode", R"({"enabled":true})", QJsonValue(QJsonValue::Null), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const std::size_t before = transport.writes.size();
        const CommandResult result = invoke(c.command, c.args);
        ASSERT_TRUE(result.isOk()) << result.error().toStdString();
        EXPECT_EQ(result.value(), c.result);
        if (*c.frame) {
            ASSERT_EQ(transport.writes.size(), before + 1);
            // Spaces in the expected hex are only for reading and are removed before comparing.
            EXPECT_EQ(transport.writes.back().value.toHex(), QByteArray(c.frame).replace(' ', ""));
        }
    }
    EXPECT_TRUE(core().isStealthMode());
}

TEST_F(RigCommandsTest, BadArgumentsAreRefusedWithATextAndSendNothing) {
    link();
    // Each case breaks one rule: wrong type, missing, not an allowed value, a bad point, a
    // fraction for a whole number, a curve item that is not a point.
    const std::pair<const char*, const char*> cases[] = {
        {"rig_set_profile", R"({"profile":"two"})"},
        {"rig_set_heat_mode", "{}"},
        {"rig_set_rig_unit", R"({"unit":"K"})"},
        {"rig_set_custom_curve", R"({"points":[{"tempF":"hot","timeSecs":0}]})"},
        {"rig_set_hold_time", R"({"seconds":10,"profile":1.5})"},
        {"profile_import", R"({"slot":1,"temperature":480,"holdTime":30,"modeIdx":5,"customCurve":[1]})"},
    };
    for (const auto& [command, args] : cases) {
        const CommandResult result = invoke(command, args);
        EXPECT_FALSE(result.isOk()) << command << " " << args;
        // Every refusal starts with the command's name, so the page can tell which call failed.
        EXPECT_TRUE(result.error().startsWith(QLatin1String(command))) << result.error().toStdString();
    }
    EXPECT_EQ(invoke("rig_set_rig_unit", R"({"unit":"K"})").error(),
              QStringLiteral("rig_set_rig_unit: argument \"unit\" must be \"F\" or \"C\""));
    EXPECT_TRUE(transport.writes.empty());
}

TEST_F(RigCommandsTest, EveryPartialUpdateReachesThePageAsRigState) {
    linkAndReport();
    events.clear();
    ASSERT_TRUE(invoke("rig_set_heat_mode", R"({"mode":177})").isOk());
    const QList<QJsonValue> states = payloadsOf("rig:state");
    ASSERT_EQ(states.size(), 1);
    // The partial carries only what changed: the heat mode and the current profile's mode.
    EXPECT_EQ(states[0].toObject(), object(R"({"profileModes":{"1":177},"heatMode":177})"));

    const QJsonObject whole = invoke("rig_get_state").value().toObject();
    EXPECT_EQ(whole.value(QStringLiteral("heatMode")).toInt(), 177);
    EXPECT_EQ(whole.value(QStringLiteral("linkName")).toString(), QStringLiteral("My Rig"));
    EXPECT_TRUE(whole.contains(QStringLiteral("a9ReceivedCount")));
    EXPECT_TRUE(whole.value(QStringLiteral("stats")).isNull());
    // rig_get_state answers with the whole record, as many fields as a full patch of the initial
    // state; stats is null until something fills it.
    EXPECT_EQ(whole.size(), QJsonObject(toJson(fullPatch(initialState))).size()) << "every field of the record";
}

TEST_F(RigCommandsTest, ARepeatedStatusReportSendsOnlyWhatChanged) {
    StatusFrame status{.heating = true, .temp = 420, .countdown = 60};
    linkAndReport(status);
    // The second identical report sets the baseline; after it, only the changes below are sent.
    service->handleNotificationData(status.bytes());
    events.clear();

    status.temp = 425;
    status.countdown = 59;
    service->handleNotificationData(status.bytes());
    const QList<QJsonValue> states = payloadsOf("rig:state");
    ASSERT_EQ(states.size(), 1);
    // The count is 3: one report while linking, one at the line above and this one.
    EXPECT_EQ(states[0].toObject(), object(R"({"temperature":425,"countdown":59,"a9ReceivedCount":3})"));
    EXPECT_EQ(invoke("rig_get_state").value().toObject().value(QStringLiteral("temperature")).toInt(), 425);
}

TEST_F(RigCommandsTest, ReportsThatOnlyCountThemselvesReachThePageWithTheNextChange) {
    StatusFrame status{.temp = 400};
    linkAndReport(status);
    // The reports now total 2; the loop below adds 3 more without any event because only the count
    // moved.
    service->handleNotificationData(status.bytes()); // the heat mode follows the second report
    events.clear();
    for (int i = 0; i < 3; ++i)
        service->handleNotificationData(status.bytes());
    EXPECT_TRUE(payloadsOf("rig:state").isEmpty()) << "nothing the page shows changed";

    status.temp = 401;
    service->handleNotificationData(status.bytes());
    const QList<QJsonValue> states = payloadsOf("rig:state");
    ASSERT_EQ(states.size(), 1);
    // The sixth report carries the temperature change, and the count of 6 rides along with it.
    EXPECT_EQ(states[0].toObject(), object(R"({"temperature":401,"a9ReceivedCount":6})"));
    EXPECT_EQ(invoke("rig_get_state").value().toObject().value(QStringLiteral("a9ReceivedCount")).toInt(), 6);

    // A new link starts counting again, and its first report is news even if nothing else moved.
    events.clear();
    RigStatePatch reset;
    reset.a9ReceivedCount = 0;
    // Resetting the count publishes {0}. The next report then publishes {1} even though the
    // temperature did not change.
    setState(reset);
    service->handleNotificationData(status.bytes());
    EXPECT_EQ(payloadsOf("rig:state"),
              (QList<QJsonValue>{object(R"({"a9ReceivedCount":0})"), object(R"({"a9ReceivedCount":1})")}));
}

TEST_F(RigCommandsTest, ProfileImportWritesTheClampedProfileAndReportsEachStep) {
    linkAndReport();
    transport.writes.clear();
    // 700 °F and 120 s lie outside the rig's limits; the frames below show the clamped values that
    // were written.
    const CommandResult result = invoke("profile_import", R"({"slot":2,"temperature":700,"holdTime":120,"modeIdx":5,
        "customCurve":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":20}]})");
    ASSERT_TRUE(result.isOk());
    EXPECT_EQ(result.value(), false) << "the double never confirms";
    QStringList lines;
    for (const QJsonValue& p : payloadsOf("profiles:import_progress"))
        lines << p.toObject().value(QStringLiteral("text")).toString();
    // One progress line for each step, in the order they are written, ending with the verify step.
    EXPECT_EQ(lines,
              (QStringList{"Writing profile 2 temp...", "Writing profile 2 mode...", "Writing profile 2 hold time...",
                           "Writing profile 2 curve...", "Verifying profile 2..."}));
    QList<QByteArray> frames = transport.writtenFrames();
    ASSERT_GE(frames.size(), 4);
    EXPECT_EQ(frames[0].toHex(), QByteArray("b30802028a0157b3")) << "650 °F";
    EXPECT_EQ(frames[1].toHex(), QByteArray("b50502f1b5")) << "share index 5 is Custom";
    EXPECT_EQ(frames[2].toHex(), QByteArray("b70602005ab7")) << "90 s";
    EXPECT_EQ(static_cast<quint8>(frames[4][0]), 0xBA);
}
