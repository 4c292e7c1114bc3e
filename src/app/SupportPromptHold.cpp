/*
 * Mirrors whether the updater shows an offer into the support prompt. It does so once for the
 * current state, then again through an observer on each later state the updater reports.
 */
#include "app/SupportPromptHold.h"

namespace vorpin {

void holdSupportPromptDuringUpdateOffers(update::UpdateService& updates, extras::SupportPrompt& prompt) {
    prompt.setUpdateOfferShown(updates.state().offer.has_value());
    updates.addObserver(
        [&prompt](const update::UpdateDialogState& state) { prompt.setUpdateOfferShown(state.offer.has_value()); });
}

} // namespace vorpin
