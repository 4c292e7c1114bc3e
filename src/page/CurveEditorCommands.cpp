/*
 * Exposes the profile curve editor to the page as commands and one event. Most commands go through
 * acting, which runs one editor call and answers with editor.toJson(), so every reply is the
 * editor's full state after the change. The change observer pushes that same state as
 * curve:editor. Drag is the only command that can fail before touching the editor, because its
 * grabbed points must parse first. Apply is the only asynchronous command, since it awaits the rig
 * link. The editor and the link are captured by reference and must outlive the registry.
 */
#include "page/CurveEditorCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "profiles/CurveEditor.h"
#include "profiles/ProfileJson.h"
#include "rig/CurveEditorLink.h"

namespace vorpin::page {

using profiles::CurveEditor;

namespace {

const QString INDEX = QStringLiteral("index");
const QString TIME = QStringLiteral("time");
const QString TEMP = QStringLiteral("temp");

int index(const QJsonObject& args) {
    return profiles::readIndex(args.value(INDEX));
}
double number(const QJsonObject& args, const QString& name) {
    return args.value(name).toDouble();
}

CommandResult drag(CurveEditor& editor, const QJsonObject& args) {
    // readPoints is given the command and argument names for its error. If parsing fails, that
    // error is returned and the editor is left unchanged.
    const auto grabbed = profiles::readPoints(QStringLiteral("curve_editor_drag"), QStringLiteral("points"),
                                              args.value(QStringLiteral("points")));
    if (!grabbed)
        return CommandResult::fail(grabbed.error());
    // The editor is changed only after the grabbed points have parsed, and the reply is the state
    // after the drag.
    editor.drag(index(args), number(args, TIME), number(args, TEMP), args.value(QStringLiteral("stretch")).toBool(),
                grabbed.value());
    return CommandResult::ok(editor.toJson());
}

QCoro::Task<CommandResult> apply(rig::CurveEditorLink& link) {
    // The value awaited from link.apply() becomes the reply. Only this command is suspended while
    // the rig link works.
    co_return CommandResult::ok(co_await link.apply());
}

// A command that runs one editor action and answers with the state after it.
template <class Action> CommandRegistry::SyncHandler acting(CurveEditor& editor, Action action) {
    // The editor is captured by reference and the action by copy. The reply is built after the
    // action runs, so it shows the action's effect.
    return [&editor, action](const QJsonObject& args) {
        action(editor, args);
        return CommandResult::ok(editor.toJson());
    };
}

} // namespace

void registerCurveEditorCommands(CommandRegistry& registry, CurveEditor& editor, rig::CurveEditorLink& link) {
    // These specs are built once and reused, so commands that share an argument also share its
    // name and type.
    const ArgSpec indexArg = arg(INDEX, ArgType::Integer);
    const ArgSpec timeArg = arg(TIME, ArgType::Number);
    const ArgSpec tempArg = arg(TEMP, ArgType::Number);
    const ArgSpec textArg = arg(TEXT, ArgType::String);
    // An empty action makes curve_editor_state answer the current state in the same shape as every
    // other command.
    registry.addSync(QStringLiteral("curve_editor_state"), {}, acting(editor, [](CurveEditor&, const QJsonObject&) {}));
    registry.addSync(QStringLiteral("curve_editor_start"), {},
                     acting(editor, [](CurveEditor& e, const QJsonObject&) { e.start(); }));
    registry.addSync(QStringLiteral("curve_editor_toggle_collapsed"), {},
                     acting(editor, [](CurveEditor& e, const QJsonObject&) { e.toggleCollapsed(); }));
    registry.addSync(QStringLiteral("curve_editor_select"), {indexArg, arg(QStringLiteral("toggle"), ArgType::Boolean)},
                     acting(editor, [](CurveEditor& e, const QJsonObject& a) {
                         e.select(index(a), a.value(QStringLiteral("toggle")).toBool());
                     }));
    // Drag does not go through acting, because it must be able to fail before the editor changes.
    registry.addSync(QStringLiteral("curve_editor_drag"),
                     {indexArg, timeArg, tempArg, arg(QStringLiteral("stretch"), ArgType::Boolean),
                      arg(QStringLiteral("points"), ArgType::Array)},
                     [&editor](const QJsonObject& a) { return drag(editor, a); });
    registry.addSync(
        QStringLiteral("curve_editor_insert_at"), {timeArg, tempArg},
        acting(editor, [](CurveEditor& e, const QJsonObject& a) { e.insertAt(number(a, TIME), number(a, TEMP)); }));
    registry.addSync(QStringLiteral("curve_editor_add_point"), {},
                     acting(editor, [](CurveEditor& e, const QJsonObject&) { e.addPoint(); }));
    registry.addSync(QStringLiteral("curve_editor_remove_point"), {indexArg},
                     acting(editor, [](CurveEditor& e, const QJsonObject& a) { e.removePoint(index(a)); }));
    registry.addSync(QStringLiteral("curve_editor_type_temp"), {indexArg, textArg},
                     acting(editor, [](CurveEditor& e, const QJsonObject& a) {
                         e.typeTemperature(index(a), a.value(TEXT).toString());
                     }));
    registry.addSync(
        QStringLiteral("curve_editor_type_time"), {indexArg, textArg},
        acting(editor, [](CurveEditor& e, const QJsonObject& a) { e.typeTime(index(a), a.value(TEXT).toString()); }));
    registry.addSync(QStringLiteral("curve_editor_toggle_lock"), {},
                     acting(editor, [](CurveEditor& e, const QJsonObject&) { e.toggleLock(); }));
    registry.addSync(QStringLiteral("curve_editor_settle_span"), {arg(QStringLiteral("seconds"), ArgType::Number)},
                     acting(editor, [](CurveEditor& e, const QJsonObject& a) {
                         e.settleSpan(number(a, QStringLiteral("seconds")));
                     }));
    // This command is registered with add rather than addSync because its handler returns a task
    // that awaits the rig link.
    registry.add(QStringLiteral("curve_editor_apply"), {}, [&link](const QJsonObject&) { return apply(link); });
}

void publishCurveEditor(CurveEditor& editor, EventSink events) {
    // Each change sends the whole state, not only what changed. The observer holds the editor by
    // reference and owns the moved sink.
    editor.addChangeObserver(
        [&editor, events = std::move(events)] { events(QStringLiteral("curve:editor"), editor.toJson()); });
}

} // namespace vorpin::page
