#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::social {
class SocialViewModel;
}

namespace vorpin::page {

// The Social view's commands. social_view_state and the event "social:view" give the view as
// it shows (pane, texts, the Profile screen); the other commands are the view's actions:
// social_open, social_close, social_turn_on, social_show_restore, social_show_gate,
// social_restore_input {text} (answers the canonical form), social_sign_in, social_copy_code,
// social_code_saved, social_select_tab {tab}, social_set_privacy {key, value},
// social_profile_section {section}, social_name_input {text}, social_request_name,
// social_recovery_toggle, social_recovery_copy, social_sign_out, social_delete_open,
// social_delete_cancel, social_delete_confirm. Long actions answer at once; their outcome
// arrives with the view.
void registerSocialCommands(CommandRegistry& registry, social::SocialViewModel& view, EventSink events);

} // namespace vorpin::page
