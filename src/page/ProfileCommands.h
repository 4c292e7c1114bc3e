#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::profiles {
class HoldDurations;
}

namespace vorpin::page {

// Page commands of the profiles area: share codes, curve operations and hold durations.
void registerProfileCommands(CommandRegistry& registry, profiles::HoldDurations& holdDurations);

// Pushes every change of the hold durations (local edits, rig reports) to the page as
// "profiles:hold_durations" with the same object that profile_hold_durations answers.
void publishHoldDurations(profiles::HoldDurations& holdDurations, EventSink sink);

} // namespace vorpin::page
