/*
 * Turns each notification from the rig into state changes. decodeReport gets the current record,
 * the time, the stamps and the edge-tracking flags, and returns a patch plus flags. The handler
 * then updates its own flags, notes the serial and per-profile facts, and stores the mode and
 * target maps. Last, it applies the patch and, on status reports, reacts to session start and end
 * edges.
 */
#include "rig/RigController.h"

#include "rig/ReportDecoder.h"
#include "rig/RigStorage.h"
#include "runtime/Spawn.h"

#include <QDebug>

namespace vorpin::rig {
namespace {

constexpr qint64 STATS_REFRESH_DELAY_MS = 2000;

} // namespace

void RigController::handleNotificationData(QByteArrayView bytes) {
    DecodedReport decoded = decodeReport(bytes, DecoderContext{
                                                    .state = state_,
                                                    .nowMs = scheduler_.nowMs(),
                                                    .stamps = stamps_,
                                                    .settingsReceived = settingsReceived_,
                                                    .prevHeating = prevHeating_,
                                                    .stealthMode = stealthMode_,
                                                });
    // A status report marks the settings as known, which lets settingsReady, and so writeB9,
    // proceed. It also records heating for edge detection on the next report.
    if (decoded.statusReport) {
        settingsReceived_ = true;
        prevHeating_ = decoded.reportedHeating;
    }
    if (decoded.serial)
        device_.noteSerial(decoded.serial);
    if (decoded.facts)
        noteFacts(*decoded.facts);
    storeDecodedMaps(decoded.patch);
    // An empty patch is not applied.
    if (!isEmpty(decoded.patch))
        updateState(decoded.patch);
    if (decoded.statusReport)
        afterStatusReport(decoded.startEdge, decoded.endEdge);
}

// Reports keep the stored profile modes and targets current; hold times and curves are stored
// only by the operations that set them.
void RigController::storeDecodedMaps(const RigStatePatch& patch) {
    if (patch.profileModes)
        profileMaps_.storeValues(PROFILE_MODES_KEY, *patch.profileModes);
    if (patch.profileTemps)
        profileMaps_.storeValues(PROFILE_TEMPS_KEY, *patch.profileTemps);
}

void RigController::noteFacts(const ProfileFacts& facts) {
    // reported_ keeps what the rig itself said per profile, apart from state_.
    if (facts.tempF)
        reported_.temps.insert(facts.profile, *facts.tempF);
    if (facts.modeCode)
        reported_.modes.insert(facts.profile, *facts.modeCode);
    if (facts.holdTime)
        reported_.holdTimes.insert(facts.profile, *facts.holdTime);
}

void RigController::afterStatusReport(bool startEdge, bool endEdge) {
    applyStealthBrightness(startEdge, endEdge);
    scheduleStatsRefresh(startEdge, endEdge);
    // At a session end an active hold ends, unless it was entered within HOLD_ENTRY_WINDOW_MS of
    // now.
    if (endEdge && state_.holdActive && !hold_.enteredWithin(scheduler_.nowMs(), HOLD_ENTRY_WINDOW_MS))
        hold_.endAfterSession();
}

void RigController::applyStealthBrightness(bool startEdge, bool endEdge) {
    if (!stealthMode_ || !(startEdge || endEdge))
        return;
    // A start edge sets brightness 100 and an end edge sets 0; a failure is only logged.
    sendInBackground(device_.setBrightness(startEdge ? 100 : 0), QStringLiteral("stealth brightness change"));
}

// The rig updates its statistics when a session ends; ask for them once it has settled.
void RigController::scheduleStatsRefresh(bool startEdge, bool endEdge) {
    // A start edge only cancels a pending refresh. An end edge with no active hold cancels and
    // reschedules, so repeated ends yield one request 2 s after the last.
    const bool restart = endEdge && !state_.holdActive;
    if (!startEdge && !restart)
        return;
    if (statsRefreshTimer_) {
        scheduler_.cancel(statsRefreshTimer_);
        statsRefreshTimer_ = 0;
    }
    if (!restart)
        return;
    statsRefreshTimer_ = scheduler_.callAfter(STATS_REFRESH_DELAY_MS, [this] {
        // Cleared first so the fired timer's handle is not cancelled later.
        statsRefreshTimer_ = 0;
        spawn(requestStatsRefresh(), QStringLiteral("statistics refresh"));
    });
}

} // namespace vorpin::rig
