#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::automation {
class AutomationRunner;
class AutomationSwitches;
class LocalHost;
} // namespace vorpin::automation

namespace vorpin::page {

// The automation's page commands and events:
//   local_call_count -> requests the local server has had (for the Remote access section)
//   automation_switches -> {local, remote}; automation_set_local_enabled / _remote_enabled {enabled}
//   automation_reevaluate_social: the shell asks again whether Social is on (after the Social view)
//   "automation:notice" {text} or null; "automation:switches" {local, remote} after every change
void registerAutomationPage(CommandRegistry& registry, automation::AutomationRunner& runner,
                            automation::AutomationSwitches& switches, const automation::LocalHost& localHost,
                            EventSink events);

} // namespace vorpin::page
