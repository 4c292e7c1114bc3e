#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::friends {
class FriendRigsView;
class FriendsTab;
class ProfileNameRow;
} // namespace vorpin::friends

namespace vorpin::page {

// The Friends tab and a friend's rigs (both show inside the Social view's state):
// social_friend_code_input {text, halloween} (answers the field's text), social_friend_add
// (answers "sent", "spooky" for the page's clip, or "nothing"), social_friend_accept {id},
// social_friend_remove {id} (remove, decline or cancel), social_friends_refresh,
// social_friend_copy_code, social_friend_rigs_open {id}, social_friend_rigs_back,
// social_friend_rig_toggle {id}, social_friend_picker {id, slot}, social_friend_copy {id, from, to}.
void registerFriendsCommands(CommandRegistry& registry, friends::FriendsTab& tab, friends::FriendRigsView& rigs);

// The profile-name row under the profile buttons: profile_name_row_state and the event
// "profile_name:row" give it as it shows; profile_name_edit_start, profile_name_edit_input
// {text}, profile_name_edit_end and profile_name_edit_cancel are the field's focus, typing,
// leaving and Escape.
void registerProfileNameCommands(CommandRegistry& registry, friends::ProfileNameRow& row, EventSink events);

} // namespace vorpin::page
