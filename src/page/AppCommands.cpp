/*
 * Registers three synchronous page commands that give the page the shell's version, link opener
 * and clipboard, and builds the callback that turns a battery level into the
 * "settings:low_battery" page event. Each handler captures its own copy of the ShellParts member
 * it needs, so the parts struct does not have to outlive the registration.
 */
#include "page/AppCommands.h"

#include "bridge/CommandRegistry.h"

namespace vorpin::page {

void registerAppCommands(CommandRegistry& registry, ShellParts parts) {
    registry.addSync(QStringLiteral("app_version"), {},
                     [version = parts.version](const QJsonObject&) { return CommandResult::ok(version); });
    registry.addSync(QStringLiteral("app_open_url"), {arg(QStringLiteral("url"), ArgType::String)},
                     [open = parts.openUrl](const QJsonObject& a) {
                         const Status opened = open(a.value(QStringLiteral("url")).toString());
                         // A failed Status becomes the command's failure with the opener's error
                         // text, and success answers null.
                         return opened ? CommandResult::ok(QJsonValue::Null) : CommandResult::fail(opened.error());
                     });
    // The system clipboard, for the share code and the other "Copy" buttons.
    registry.addSync(QStringLiteral("app_copy_text"), {arg(QStringLiteral("text"), ArgType::String)},
                     [copy = parts.copyText](const QJsonObject& a) {
                         // The copy gives no result to check, so this command always answers true.
                         copy(a.value(QStringLiteral("text")).toString());
                         return CommandResult::ok(true);
                     });
}

std::function<void(int battery)> lowBatteryDialog(EventSink events) {
    // The returned callback owns the moved sink. Each call sends the level as the event's
    // "battery" field, so a level of 15 gives {battery: 15}.
    return [events = std::move(events)](int battery) {
        events(QStringLiteral("settings:low_battery"), QJsonObject{{QStringLiteral("battery"), battery}});
    };
}

} // namespace vorpin::page
