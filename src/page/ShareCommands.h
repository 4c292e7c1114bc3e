#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::profiles {
class ProfileWriter;
}
namespace vorpin::rig {
class ControlScreenModel;
class RigFacade;
} // namespace vorpin::rig

namespace vorpin::page {

// The "Share profiles" dialog: share_export_rows (the rig's five profiles as detail lines in the
// screen's unit), share_export (the code of the chosen slots), share_preview (a pasted code's
// profiles, or the error text to show) and share_import_profile (one decoded profile written to
// a target slot through the profile write sequence, its steps as "profiles:import_progress").
void registerShareCommands(CommandRegistry& registry, rig::RigFacade& rig, const rig::ControlScreenModel& screen,
                           profiles::ProfileWriter& writer, EventSink events);

} // namespace vorpin::page
