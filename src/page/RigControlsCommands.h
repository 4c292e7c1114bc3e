#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::rig {
class ControlScreenModel;
class LoadingOverlay;
class RigControls;
} // namespace vorpin::rig

namespace vorpin::page {

// The page's commands that go through the screens' binding rather than straight to the
// controller: connecting (with its error texts), the target temperature (the screens' limits),
// the error and the settings the binding reads.
void registerRigControlsCommands(CommandRegistry& registry, rig::RigControls& controls);

// {connecting, error, brightnessShown, brightnessLocked} to the page as "rig:controls" whenever
// any of them changes.
void publishRigControls(rig::RigControls& controls, EventSink events);

// The loading overlay: rig_loading_state, and "rig:loading" whenever what it shows changes.
void registerLoadingOverlay(CommandRegistry& registry, rig::LoadingOverlay& overlay, EventSink events);

// The control screen's model: rig_screen_state, rig_set_screen_unit, rig_set_target_text,
// rig_step_target, rig_commit_hold_text, and "rig:screen" whenever what it shows changes;
// rig_models, the rig models and their shown names.
void registerControlScreenCommands(CommandRegistry& registry, rig::ControlScreenModel& screen);
void publishControlScreen(rig::ControlScreenModel& screen, EventSink events);

} // namespace vorpin::page
