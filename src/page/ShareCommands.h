#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::profiles {
class ShareImporter;
}
namespace vorpin::rig {
class ControlScreenModel;
class RigFacade;
} // namespace vorpin::rig

namespace vorpin::page {

// The "Share profiles" dialog: share_export_rows (the rig's five profiles as detail lines in the
// screen's unit), share_export (the code of the chosen slots), and the import side kept in C++:
// share_import_state, share_preview (a pasted code), share_select, share_set_target and
// share_import (the selected profiles written one after another, each with its outcome).
void registerShareCommands(CommandRegistry& registry, rig::RigFacade& rig, const rig::ControlScreenModel& screen,
                           profiles::ShareImporter& importer);
// "share:import" with the import state whenever it changes, or the screen's unit does.
void publishShareImport(profiles::ShareImporter& importer, rig::ControlScreenModel& screen, EventSink events);

} // namespace vorpin::page
