/*
 * Registers page commands for the Friends tab, a friend's rigs and the profile-name row, plus the
 * profile_name:row event. Two helpers register the tab and rigs commands, and
 * registerFriendsCommands joins them. Accept, remove and copy return tasks that are handed to
 * spawn, so those commands answer before the work ends, while refresh goes through addTask. The
 * tab, rigs view and row are captured by reference and must outlive the registry.
 */
#include "page/FriendsCommands.h"

#include "bridge/CommandRegistry.h"
#include "friends/FriendRigsView.h"
#include "friends/FriendsTab.h"
#include "friends/ProfileNameRow.h"
#include "page/PageActions.h"
#include "runtime/Spawn.h"

namespace vorpin::page {
namespace {

using friends::FriendsTab;

const QString ID = QStringLiteral("id");
const QString SLOT = QStringLiteral("slot");

// Maps the add result to the word the page checks. Nothing exits the switch except through the
// final return, which also covers any value outside the three cases.
const char* addOutcomeName(FriendsTab::AddOutcome outcome) {
    switch (outcome) {
    case FriendsTab::AddOutcome::Sent:
        return "sent";
    case FriendsTab::AddOutcome::Spooky:
        return "spooky";
    case FriendsTab::AddOutcome::Nothing:
        break;
    }
    return "nothing";
}

void registerTabCommands(CommandRegistry& registry, FriendsTab& tab) {
    registry.addSync(QStringLiteral("social_friend_code_input"),
                     {arg(TEXT, ArgType::String), arg(QStringLiteral("halloween"), ArgType::Boolean)},
                     [&tab](const QJsonObject& a) {
                         // The reply is whatever setCodeInput returns for the typed text and the
                         // halloween flag.
                         return CommandResult::ok(
                             tab.setCodeInput(a.value(TEXT).toString(), a.value(QStringLiteral("halloween")).toBool()));
                     });
    registry.addSync(QStringLiteral("social_friend_add"), {}, [&tab](const QJsonObject&) {
        // fromLatin1 is enough here because the outcome names are plain ASCII literals.
        return CommandResult::ok(QString::fromLatin1(addOutcomeName(tab.add())));
    });
    addIdAction(registry, "social_friend_accept",
                [&tab](const QString& id) { spawn(tab.accept(id), QStringLiteral("social_friend_accept")); });
    addIdAction(registry, "social_friend_remove",
                [&tab](const QString& id) { spawn(tab.remove(id), QStringLiteral("social_friend_remove")); });
    addTask(registry, "social_friends_refresh", [&tab] { return tab.refresh(); });
    addAction(registry, "social_friend_copy_code", [&tab] { tab.copyCode(); });
    addIdAction(registry, "social_friend_rigs_open", [&tab](const QString& id) { tab.openRigs(id); });
}

void registerFriendRigsCommands(CommandRegistry& registry, friends::FriendRigsView& rigs) {
    addAction(registry, "social_friend_rigs_back", [&rigs] { rigs.close(); });
    addIdAction(registry, "social_friend_rig_toggle", [&rigs](const QString& id) { rigs.toggleDevice(id); });
    registry.addSync(QStringLiteral("social_friend_picker"), {arg(ID, ArgType::String), arg(SLOT, ArgType::Integer)},
                     [&rigs](const QJsonObject& a) {
                         rigs.togglePicker(a.value(ID).toString(), a.value(SLOT).toInt());
                         return done();
                     });
    registry.addSync(QStringLiteral("social_friend_copy"),
                     {arg(ID, ArgType::String), arg(QStringLiteral("from"), ArgType::Integer),
                      arg(QStringLiteral("to"), ArgType::Integer)},
                     [&rigs](const QJsonObject& a) {
                         // The copy task is spawned under the command's name, so the reply comes
                         // back before the copy ends.
                         spawn(rigs.copy(a.value(ID).toString(), a.value(QStringLiteral("from")).toInt(),
                                         a.value(QStringLiteral("to")).toInt()),
                               QStringLiteral("social_friend_copy"));
                         return done();
                     });
}

} // namespace

void registerFriendsCommands(CommandRegistry& registry, friends::FriendsTab& tab, friends::FriendRigsView& rigs) {
    registerTabCommands(registry, tab);
    registerFriendRigsCommands(registry, rigs);
}

void registerProfileNameCommands(CommandRegistry& registry, friends::ProfileNameRow& row, EventSink events) {
    // Answers the row's current state in the same toJson shape that the profile_name:row event
    // carries.
    registry.addSync(QStringLiteral("profile_name_row_state"), {},
                     [&row](const QJsonObject&) { return CommandResult::ok(row.toJson()); });
    addAction(registry, "profile_name_edit_start", [&row] { row.startEdit(); });
    registry.addSync(QStringLiteral("profile_name_edit_input"), {arg(TEXT, ArgType::String)},
                     [&row](const QJsonObject& a) {
                         // editInput receives the full text argument as the page sent it.
                         row.editInput(a.value(TEXT).toString());
                         return done();
                     });
    addAction(registry, "profile_name_edit_end", [&row] { row.endEdit(); });
    addAction(registry, "profile_name_edit_cancel", [&row] { row.cancelEdit(); });
    // Each change of the row pushes its full state. The observer owns the moved sink and holds the
    // row by reference.
    row.addChangeObserver(
        [&row, events = std::move(events)] { events(QStringLiteral("profile_name:row"), row.toJson()); });
}

} // namespace vorpin::page
