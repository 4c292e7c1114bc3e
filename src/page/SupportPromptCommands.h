#pragma once

#include "bridge/EventSink.h"

#include <QString>

namespace vorpin {
class CommandRegistry;
}
namespace vorpin::extras {
class SupportPrompt;
}
namespace vorpin::rig {
class RigFacade;
}
namespace vorpin::settings {
class AppSettingsStore;
}

namespace vorpin::page {

// Feeds the rig's connection and heating to the support prompt and publishes it:
// support_state and "support:state" give {open, donationUrl}; support_answer {answer: "yes" or
// "no"} stores the answer and closes the prompt; "support:session_end" marks each completed
// session (for the page's seasonal flourish).
// An answer that arrives through the settings store from elsewhere closes an open prompt.
void registerSupportPrompt(CommandRegistry& registry, extras::SupportPrompt& prompt, rig::RigFacade& rig,
                           settings::AppSettingsStore& settings, const QString& donationUrl, EventSink events);

} // namespace vorpin::page
