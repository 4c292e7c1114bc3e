#pragma once

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::rig {

class RigControls;

// The page's commands that go through the screens' binding rather than straight to the
// controller: connecting (with its error texts), the target temperature (the screens' limits),
// the error and the settings the binding reads.
void registerRigControlsCommands(CommandRegistry& registry, RigControls& controls);

} // namespace vorpin::rig
