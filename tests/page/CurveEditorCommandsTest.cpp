// The curve editor's page commands: each answers with the editor's state after the action, the
// same state goes out as "curve:editor", and bad arguments are refused with a text.
#include "rig/CurveEditorFixture.h"

#include "bridge/CommandRegistry.h"
#include "page/CurveEditorCommands.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vorpin::test {
namespace {

// Runs each command through the same registry the page uses, against the rig fixture's editor and
// curveLink, and records what the editor publishes, so a test can compare a command's answer with
// the event that went out.
class CurveEditorCommandsTest : public CurveEditorRigTest {
protected:
    CommandRegistry registry;
    // Holds only "curve:editor" payloads, in the order they were published; the filter below drops
    // every other event name.
    QList<QJsonObject> events;

    CurveEditorCommandsTest() {
        page::registerCurveEditorCommands(registry, editor, curveLink);
        // Subscribing in the constructor means the event from a test's first action is caught as
        // well.
        page::publishCurveEditor(editor, [this](const QString& name, const QJsonValue& payload) {
            if (name == QLatin1String("curve:editor"))
                events.append(payload.toObject());
        });
    }

    // Spawns the command, then advances the virtual clock by 5000 so anything the command waits on
    // can finish. If the coroutine never set out, a failure reading "did not finish" comes back
    // instead of an empty optional.
    CommandResult call(const QString& name, const QByteArray& argsJson = "{}") {
        std::optional<CommandResult> out;
        auto run = [&]() -> QCoro::Task<> {
            // Text that is not valid JSON parses to an empty object, so the command then sees no
            // arguments at all.
            out = co_await registry.invoke(name, QJsonDocument::fromJson(argsJson).object());
        };
        spawn(run(), name);
        clock.advance(5000);
        return out.value_or(CommandResult::fail(QStringLiteral("did not finish")));
    }
};

TEST_F(CurveEditorCommandsTest, ActionsAnswerAndPublishTheNewState) {
    linkAndReport();
    const CommandResult started = call(QStringLiteral("curve_editor_start"));
    ASSERT_TRUE(started);
    // Time 20.4 comes back as timeSecs 20 and temp 470 as tempF 470, so the dragged point is
    // stored in whole units.
    const CommandResult dragged = call(QStringLiteral("curve_editor_drag"),
                                       R"({"index":1,"time":20.4,"temp":470,"stretch":false,
                 "points":[{"tempF":400,"timeSecs":0},{"tempF":450,"timeSecs":15}]})");
    ASSERT_TRUE(dragged);
    const QJsonObject state = dragged.value().toObject();
    EXPECT_EQ(state[QStringLiteral("points")].toArray()[1].toObject(),
              (QJsonObject{{QStringLiteral("tempF"), 470}, {QStringLiteral("timeSecs"), 20}}));
    ASSERT_FALSE(events.isEmpty());
    // The last event belongs to the drag, the most recent action; it must equal the answer field
    // for field.
    EXPECT_EQ(events.last(), state) << "the event carries the same state as the answer";
    EXPECT_GT(state[QStringLiteral("revision")].toDouble(),
              started.value().toObject()[QStringLiteral("revision")].toDouble());
}

// A point with only tempF has no timeSecs, so the list is refused and the error names both the
// command and the argument.
TEST_F(CurveEditorCommandsTest, BadArgumentsAreRefused) {
    const CommandResult noPoints = call(QStringLiteral("curve_editor_drag"),
                                        R"({"index":1,"time":2,"temp":470,"stretch":false,"points":[{"tempF":1}]})");
    ASSERT_FALSE(noPoints);
    EXPECT_TRUE(noPoints.error().startsWith(QStringLiteral("curve_editor_drag: argument \"points\"")))
        << noPoints.error().toStdString();
    EXPECT_FALSE(call(QStringLiteral("curve_editor_type_temp"), R"({"index":1})"));
}

// Nothing is linked here, so apply succeeds but answers false; that keeps "no rig" apart from a
// refused call.
TEST_F(CurveEditorCommandsTest, ApplyAnswersFalseWithoutARig) {
    const CommandResult applied = call(QStringLiteral("curve_editor_apply"));
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied.value(), QJsonValue(false));
}

} // namespace
} // namespace vorpin::test
