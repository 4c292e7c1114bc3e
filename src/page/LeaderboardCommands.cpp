/*
 * Registers the leaderboard's page commands: two choice commands that pass a string to the board's
 * selectors, and a toggle for a row's devices. A choice command fails with a message naming the
 * command and the argument when its selector returns false, and the toggle always answers true.
 */
#include "page/LeaderboardCommands.h"

#include "bridge/CommandRegistry.h"
#include "social/LeaderboardModel.h"

namespace vorpin::page {
namespace {

// A choice named by its wire value; any other value is refused.
void addChoice(CommandRegistry& registry, const char* name, const char* argName,
               std::function<bool(const QString&)> select) {
    // The names are converted to QStrings once and captured by value, so the handler can build its
    // error text without the caller's C strings.
    const QString command = QString::fromLatin1(name);
    const QString key = QString::fromLatin1(argName);
    registry.addSync(command, {arg(key, ArgType::String)},
                     [select = std::move(select), command, key](const QJsonObject& a) {
                         // If selectScope returned false for a scope of "all", the reply would
                         // fail with: social_board_scope: argument "scope" names no choice.
                         if (!select(a.value(key).toString()))
                             return CommandResult::fail(command + QStringLiteral(": argument \"") + key +
                                                        QStringLiteral("\" names no choice"));
                         return CommandResult::ok(true);
                     });
}

} // namespace

void registerLeaderboardCommands(CommandRegistry& registry, social::LeaderboardModel& board) {
    addChoice(registry, "social_board_scope", "scope", [&board](const QString& v) { return board.selectScope(v); });
    addChoice(registry, "social_board_window", "window", [&board](const QString& v) { return board.selectWindow(v); });
    registry.addSync(QStringLiteral("social_board_toggle"), {arg(QStringLiteral("id"), ArgType::String)},
                     [&board](const QJsonObject& a) {
                         // No result from toggleDevices is checked, so any id gets the answer
                         // true.
                         board.toggleDevices(a.value(QStringLiteral("id")).toString());
                         return CommandResult::ok(true);
                     });
}

} // namespace vorpin::page
