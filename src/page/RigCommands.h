#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::profiles {
class ProfileWriter;
}

namespace vorpin::rig {
class RigFacade;
}

namespace vorpin::page {

// The page's rig commands (rig_<operation>, camelCase arguments, the operation's own result)
// and profile_import, whose progress lines go out as "profiles:import_progress" {text}.
void registerRigCommands(CommandRegistry& registry, rig::RigFacade& rig, profiles::ProfileWriter& profileWriter,
                         EventSink events);

// Every partial update of the rig state goes to the page as "rig:state".
void publishRigState(rig::RigFacade& rig, EventSink events);

} // namespace vorpin::page
