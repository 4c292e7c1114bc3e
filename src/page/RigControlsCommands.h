#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::rig {
class RigControls;
}

namespace vorpin::page {

// The page's commands that go through the screens' binding rather than straight to the
// controller: connecting (with its error texts), the target temperature (the screens' limits),
// the error and the settings the binding reads.
void registerRigControlsCommands(CommandRegistry& registry, rig::RigControls& controls);

// {connecting, error} to the page as "rig:controls" whenever either changes.
void publishRigControls(rig::RigControls& controls, EventSink events);

} // namespace vorpin::page
