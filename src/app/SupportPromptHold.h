#pragma once

#include "extras/SupportPrompt.h"
#include "update/UpdateService.h"

namespace vorpin {

// The support prompt never opens over the update dialog: while an update offer shows it waits,
// and when the offer ends its wait starts over.
void holdSupportPromptDuringUpdateOffers(update::UpdateService& updates, extras::SupportPrompt& prompt);

} // namespace vorpin
