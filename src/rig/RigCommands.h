#pragma once

#include "bridge/EventSink.h"

#include <functional>

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::profiles {
class HoldDurationPush;
class HoldDurations;
class ProfileWriter;
} // namespace vorpin::profiles

namespace vorpin::rig {

class RigFacade;
struct RigStatePatch;

// The page's rig commands (rig_<operation>, camelCase arguments, the operation's own result)
// and profile_import, whose progress lines go out as "profiles:import_progress" {text}.
void registerRigCommands(CommandRegistry& registry, RigFacade& rig, profiles::ProfileWriter& profileWriter,
                         EventSink events);

// Installs the controller's observer: every partial update goes to the page as "rig:state";
// reported hold times reconcile the interface's hold durations, and a new connection or active
// profile pushes that profile's hold duration to the rig.
// alsoTell, when given, sees every partial update after the page (the screens' binding).
void publishRigState(RigFacade& rig, profiles::HoldDurations& holdDurations, profiles::HoldDurationPush& push,
                     EventSink events, std::function<void(const RigStatePatch&)> alsoTell = {});

} // namespace vorpin::rig
