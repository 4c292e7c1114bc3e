#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::automation {
class RemoteAccessModel;
}

namespace vorpin::page {

// The Remote access section's commands. remote_view_state and the event "remote:view" give the
// section as it shows; the others are its actions: remote_open, remote_close,
// remote_set_ack {value}, remote_set_local {value}, remote_set_cloud {value},
// remote_key_name {text}, remote_key_scope {scope}, remote_make_key, remote_ask_delete {id},
// remote_keep, remote_confirm_delete, remote_refresh, remote_copy {what}, remote_new_key_done.
// Long actions answer at once; their outcome arrives with the view.
void registerRemoteCommands(CommandRegistry& registry, automation::RemoteAccessModel& section, EventSink events);

} // namespace vorpin::page
