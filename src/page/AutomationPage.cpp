/*
 * Wires the automation runner, its switches and the local host to the page. Five synchronous
 * commands read or change them, and two subscriptions push the runner's notices and every switch
 * change as events. The handlers hold the runner, switches and local host by reference, so those
 * objects must outlive the registry and its handlers. Re-evaluating Social starts a task and
 * answers at once, so that command's reply says nothing about the outcome.
 */
#include "page/AutomationPage.h"

#include "automation/AutomationRunner.h"
#include "automation/AutomationSwitches.h"
#include "automation/LocalHost.h"
#include "bridge/CommandRegistry.h"
#include "runtime/Spawn.h"

#include <QJsonObject>

namespace vorpin::page {
namespace {

// Both setters share this name, so the name their argument specs check is the same one their
// handlers read.
const QString ENABLED_ARG = QStringLiteral("enabled");

// This is the single shape of the switch state. The automation_switches reply and the
// automation:switches event both use it, so the two cannot disagree.
QJsonObject switchesJson(const automation::AutomationSwitches& switches) {
    return {{QStringLiteral("local"), switches.readLocalEnabled()},
            {QStringLiteral("remote"), switches.readRemoteEnabled()}};
}

} // namespace

void registerAutomationPage(CommandRegistry& registry, automation::AutomationRunner& runner,
                            automation::AutomationSwitches& switches, const automation::LocalHost& localHost,
                            EventSink events) {
    registry.addSync(QStringLiteral("local_call_count"), {}, [&localHost](const QJsonObject&) {
        return CommandResult::ok(static_cast<double>(localHost.callCount()));
    });
    registry.addSync(QStringLiteral("automation_switches"), {},
                     [&switches](const QJsonObject&) { return CommandResult::ok(switchesJson(switches)); });
    registry.addSync(QStringLiteral("automation_set_local_enabled"), {arg(ENABLED_ARG, ArgType::Boolean)},
                     [&switches](const QJsonObject& args) {
                         switches.writeLocalEnabled(args.value(ENABLED_ARG).toBool());
                         return CommandResult::ok(QJsonValue::Null);
                     });
    registry.addSync(QStringLiteral("automation_set_remote_enabled"), {arg(ENABLED_ARG, ArgType::Boolean)},
                     [&switches](const QJsonObject& args) {
                         switches.writeRemoteEnabled(args.value(ENABLED_ARG).toBool());
                         return CommandResult::ok(QJsonValue::Null);
                     });
    registry.addSync(QStringLiteral("automation_reevaluate_social"), {}, [&runner](const QJsonObject&) {
        // A synchronous handler cannot await, so the task goes to spawn and the command answers
        // null without waiting for the re-evaluation.
        spawn(runner.reevaluateSocial(), QStringLiteral("social state"));
        return CommandResult::ok(QJsonValue::Null);
    });
    // An empty optional clears the notice, and the event then carries null instead of {text}.
    runner.setNoticeSink([events](const std::optional<QString>& text) {
        events(QStringLiteral("automation:notice"),
               text ? QJsonValue(QJsonObject{{QStringLiteral("text"), *text}}) : QJsonValue(QJsonValue::Null));
    });
    // The observer rereads both switches on every change, so the event always carries the whole
    // current state, not only the flag that changed.
    switches.subscribe([events, &switches] { events(QStringLiteral("automation:switches"), switchesJson(switches)); });
}

} // namespace vorpin::page
