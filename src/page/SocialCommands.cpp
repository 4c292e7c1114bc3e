/*
 * Registers the social screen's commands in two groups, one acting on the SocialViewModel and one
 * on its profile model, and pushes the view's whole toJson() as social:view on each change. Plain
 * actions use addAction, calls returning a task use addTask, and commands with arguments are
 * registered directly so they can refuse bad values. Both groups capture the models by reference,
 * so the view must outlive the registry.
 */
#include "page/SocialCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "runtime/Spawn.h"
#include "social/SocialViewModel.h"

namespace vorpin::page {
namespace {

using social::SocialProfileModel;
using social::SocialViewModel;

// The view's own commands; choices arriving as strings are matched against fixed names and refused
// otherwise.
void registerViewCommands(CommandRegistry& registry, SocialViewModel& view) {
    registry.addSync(QStringLiteral("social_view_state"), {},
                     [&view](const QJsonObject&) { return CommandResult::ok(view.toJson()); });
    addTask(registry, "social_open", [&view] { return view.open(); });
    addAction(registry, "social_close", [&view] { view.close(); });
    addTask(registry, "social_turn_on", [&view] { return view.turnOn(); });
    addAction(registry, "social_show_restore", [&view] { view.showRestore(); });
    addAction(registry, "social_show_gate", [&view] { view.showGate(); });
    // Answers whatever setRestoreInput returns, unlike the other input commands, which answer
    // done().
    registry.addSync(
        QStringLiteral("social_restore_input"), {arg(TEXT, ArgType::String)},
        [&view](const QJsonObject& a) { return CommandResult::ok(view.setRestoreInput(a.value(TEXT).toString())); });
    addTask(registry, "social_sign_in", [&view] { return view.signIn(); });
    addAction(registry, "social_copy_code", [&view] { view.copyNewCode(); });
    addAction(registry, "social_code_saved", [&view] { view.codeSaved(); });
    registry.addSync(
        QStringLiteral("social_select_tab"), {arg(QStringLiteral("tab"), ArgType::String)},
        [&view](const QJsonObject& a) {
            const QString tab = a.value(QStringLiteral("tab")).toString();
            // Exact matches only: "Board" is refused, and any refused value leaves the selected
            // tab as it was.
            if (tab != QLatin1String("board") && tab != QLatin1String("profile"))
                return CommandResult::fail(
                    QStringLiteral("social_select_tab: argument \"tab\" must be \"board\" or \"profile\""));
            view.selectTab(tab == QLatin1String("board") ? SocialViewModel::Tab::Board : SocialViewModel::Tab::Profile);
            return done();
        });
    registry.addSync(QStringLiteral("social_set_privacy"),
                     {arg(QStringLiteral("key"), ArgType::String), arg(QStringLiteral("value"), ArgType::Boolean)},
                     [&view](const QJsonObject& a) {
                         // An unknown key fails before anything is spawned.
                         const auto field = social::privacyFromKey(a.value(QStringLiteral("key")).toString());
                         if (!field)
                             return CommandResult::fail(
                                 QStringLiteral("social_set_privacy: argument \"key\" names no privacy choice"));
                         // Spawned, not awaited: done() is answered before setPrivacy has
                         // finished.
                         spawn(view.setPrivacy(*field, a.value(QStringLiteral("value")).toBool()),
                               QStringLiteral("social_set_privacy"));
                         return done();
                     });
}

// Commands for the profile part; the model comes from view.profile() in registerSocialCommands.
void registerProfileCommands(CommandRegistry& registry, SocialProfileModel& profile) {
    registry.addSync(QStringLiteral("social_profile_section"), {arg(QStringLiteral("section"), ArgType::String)},
                     [&profile](const QJsonObject& a) {
                         // An unknown section fails and leaves the selected section unchanged.
                         const auto section =
                             SocialProfileModel::sectionFromKey(a.value(QStringLiteral("section")).toString());
                         if (!section)
                             return CommandResult::fail(
                                 QStringLiteral("social_profile_section: argument \"section\" names no section"));
                         profile.selectSection(*section);
                         return done();
                     });
    registry.addSync(QStringLiteral("social_name_input"), {arg(TEXT, ArgType::String)},
                     [&profile](const QJsonObject& a) {
                         profile.setNameInput(a.value(TEXT).toString());
                         return done();
                     });
    addTask(registry, "social_request_name", [&profile] { return profile.requestName(); });
    addAction(registry, "social_recovery_toggle", [&profile] { profile.toggleRecoveryShown(); });
    addAction(registry, "social_recovery_copy", [&profile] { profile.copyRecoveryCode(); });
    addTask(registry, "social_sign_out", [&profile] { return profile.signOut(); });
    addAction(registry, "social_delete_open", [&profile] { profile.openDelete(); });
    addAction(registry, "social_delete_cancel", [&profile] { profile.cancelDelete(); });
    addTask(registry, "social_delete_confirm", [&profile] { return profile.confirmDelete(); });
}

} // namespace

// View commands register before profile commands; the observer captures the view by reference and
// sends its state on each change.
void registerSocialCommands(CommandRegistry& registry, SocialViewModel& view, EventSink events) {
    registerViewCommands(registry, view);
    registerProfileCommands(registry, view.profile());
    view.addChangeObserver(
        [&view, events = std::move(events)] { events(QStringLiteral("social:view"), view.toJson()); });
}

} // namespace vorpin::page
