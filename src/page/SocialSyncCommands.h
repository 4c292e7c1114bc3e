#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::socialsync {
class ClaimQuestion;
class RigsTab;
} // namespace vorpin::socialsync

namespace vorpin::page {

// The claim question and the Rigs & Sync tab. social_claim_state and the event "social:claim"
// give the question as it shows; social_claim_yes, social_claim_no and social_claim_never
// answer it. The tab shows inside the Social view's state; its actions: social_sync_now,
// social_rig_rename_start {id}, social_rig_rename_input {text}, social_rig_rename_cancel,
// social_rig_rename_save, social_rig_fix {id}, social_rig_remove_open {id},
// social_rig_remove_cancel, social_rig_remove_confirm. Long actions answer at once.
void registerSocialSyncCommands(CommandRegistry& registry, socialsync::ClaimQuestion& question,
                                socialsync::RigsTab& rigs, EventSink events);

} // namespace vorpin::page
