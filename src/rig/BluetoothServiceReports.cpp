/*
 * Turns each notification into state: the decoder reads the bytes against the current record and
 * echo stamps, and its results update the serial, the per-profile facts, the stored profile maps
 * and the record in that order. Status reports also open the settings gate and drive what follows
 * heating edges: stealth brightness, the statistics refresh and the end of hold.
 */
#include "rig/BluetoothService.h"

#include "rig/ReportDecoder.h"
#include "rig/RigStorage.h"
#include "runtime/Spawn.h"

#include <QDebug>

namespace vorpin::rig {
namespace {

constexpr qint64 kStatsRefreshDelayMs = 2000;

} // namespace

void BluetoothService::handleNotificationData(QByteArrayView bytes) {
    DecodedReport decoded = decodeReport(bytes, DecoderContext{
                                                    .state = state_,
                                                    .nowMs = scheduler_.nowMs(),
                                                    .stamps = stamps_,
                                                    .settingsReceived = settingsReceived_,
                                                    .prevHeating = prevHeating_,
                                                    .stealthMode = stealthMode_,
                                                });
    if (decoded.statusReport) {
        // settingsReceived_ is what settingsReady waits for; prevHeating_ goes into the next
        // report's decode, which yields the start and end edges.
        settingsReceived_ = true;
        prevHeating_ = decoded.reportedHeating;
    }
    if (decoded.serial) {
        serial_ = decoded.serial;
        store_.set(deviceSerialKey(deviceType_), *decoded.serial);
    }
    if (decoded.facts)
        noteFacts(*decoded.facts);
    storeDecodedMaps(decoded.patch);
    // A report that changes nothing makes no observer call.
    if (!isEmpty(decoded.patch))
        updateState(decoded.patch);
    if (decoded.statusReport)
        afterStatusReport(decoded.startEdge, decoded.endEdge);
}

// Reports keep the stored profile modes and targets current; hold times and curves are stored
// only by the operations that set them.
void BluetoothService::storeDecodedMaps(const RigStatePatch& patch) {
    if (patch.profileModes)
        profileMaps_.storeValues(kProfileModesKey, *patch.profileModes);
    if (patch.profileTemps)
        profileMaps_.storeValues(kProfileTempsKey, *patch.profileTemps);
}

void BluetoothService::noteFacts(const ProfileFacts& facts) {
    if (facts.tempF)
        reported_.temps.insert(facts.profile, *facts.tempF);
    if (facts.modeCode)
        reported_.modes.insert(facts.profile, *facts.modeCode);
    if (facts.holdTime)
        reported_.holdTimes.insert(facts.profile, *facts.holdTime);
}

void BluetoothService::afterStatusReport(bool startEdge, bool endEdge) {
    applyStealthBrightness(startEdge, endEdge);
    scheduleStatsRefresh(startEdge, endEdge);
    // An end edge within kHoldEntryWindowMs of entering hold is ignored, such as one following the
    // heating-off frame that hold itself sends, so hold is only ended by a later session end.
    if (endEdge && state_.holdActive && !hold_.enteredAt.within(scheduler_.nowMs(), kHoldEntryWindowMs))
        endHoldAfterSession();
}

void BluetoothService::applyStealthBrightness(bool startEdge, bool endEdge) {
    if (!stealthMode_ || !(startEdge || endEdge))
        return;
    sendInBackground(setBrightness(startEdge ? 100 : 0), QStringLiteral("stealth brightness change"));
}

// The rig updates its statistics when a session ends; ask for them once it has settled.
void BluetoothService::scheduleStatsRefresh(bool startEdge, bool endEdge) {
    // A start edge only cancels a pending refresh; an end edge outside hold cancels and restarts
    // the 2-second timer; an end edge during hold leaves any pending timer as it is. So a session
    // that ends, restarts within 2 s and ends again asks once, 2 s after the last end.
    const bool restart = endEdge && !state_.holdActive;
    if (!startEdge && !restart)
        return;
    if (statsRefreshTimer_) {
        scheduler_.cancel(statsRefreshTimer_);
        statsRefreshTimer_ = 0;
    }
    if (!restart)
        return;
    statsRefreshTimer_ = scheduler_.callAfter(kStatsRefreshDelayMs, [this] {
        statsRefreshTimer_ = 0;
        spawn(requestStatsRefresh(), QStringLiteral("statistics refresh"));
    });
}

} // namespace vorpin::rig
