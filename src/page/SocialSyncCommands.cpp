/*
 * Registers the claim-question commands and the Rigs & Sync tab commands on the registry, and
 * republishes every change of the claim question as the "social:claim" event. Each command maps
 * one page action onto one call of ClaimQuestion or RigsTab, through addTask when that call
 * returns a value to hand on, or addAction and addIdAction for plain calls. All lambdas capture
 * the question and the tab by reference, so both must stay alive for as long as the registry can
 * run these commands.
 */
#include "page/SocialSyncCommands.h"

#include "bridge/CommandRegistry.h"
#include "page/PageActions.h"
#include "runtime/Spawn.h"
#include "socialsync/ClaimQuestion.h"
#include "socialsync/RigsTab.h"

namespace vorpin::page {
namespace {

using socialsync::ClaimQuestion;
using socialsync::RigsTab;

void registerClaimCommands(CommandRegistry& registry, ClaimQuestion& question) {
    registry.addSync(QStringLiteral("social_claim_state"), {},
                     [&question](const QJsonObject&) { return CommandResult::ok(question.toJson()); });
    // Only the yes answer goes through addTask, because answerYes returns a result for the command
    // while the no and never answers return nothing.
    addTask(registry, "social_claim_yes", [&question] { return question.answerYes(); });
    addAction(registry, "social_claim_no", [&question] { question.answerNo(); });
    addAction(registry, "social_claim_never", [&question] { question.answerNever(); });
}

void registerRigsCommands(CommandRegistry& registry, RigsTab& rigs) {
    addTask(registry, "social_sync_now", [&rigs] { return rigs.syncNow(); });
    addIdAction(registry, "social_rig_rename_start", [&rigs](const QString& id) { rigs.startRename(id); });
    // Registered directly rather than through addIdAction because its argument is the free text
    // being typed, not a rig id; it answers with done() at once.
    registry.addSync(QStringLiteral("social_rig_rename_input"), {arg(TEXT, ArgType::String)},
                     [&rigs](const QJsonObject& a) {
                         rigs.setRenameInput(a.value(TEXT).toString());
                         return done();
                     });
    addAction(registry, "social_rig_rename_cancel", [&rigs] { rigs.cancelRename(); });
    addTask(registry, "social_rig_rename_save", [&rigs] { return rigs.saveRename(); });
    // The fix's result is handed to spawn, labelled with the command name, instead of being
    // returned, so this command does not carry the fix's outcome back to the page.
    addIdAction(registry, "social_rig_fix",
                [&rigs](const QString& id) { spawn(rigs.fixStats(id), QStringLiteral("social_rig_fix")); });
    addIdAction(registry, "social_rig_remove_open", [&rigs](const QString& id) { rigs.openRemove(id); });
    addAction(registry, "social_rig_remove_cancel", [&rigs] { rigs.cancelRemove(); });
    addTask(registry, "social_rig_remove_confirm", [&rigs] { return rigs.confirmRemove(); });
}

} // namespace

void registerSocialSyncCommands(CommandRegistry& registry, ClaimQuestion& question, RigsTab& rigs, EventSink events) {
    registerClaimCommands(registry, question);
    registerRigsCommands(registry, rigs);
    // The observer owns the moved event sink and sends the question's current toJson() on each
    // change, which is the same shape social_claim_state returns.
    question.addChangeObserver(
        [&question, events = std::move(events)] { events(QStringLiteral("social:claim"), question.toJson()); });
}

} // namespace vorpin::page
