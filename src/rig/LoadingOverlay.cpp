/*
 * Drives the loading overlay's visibility and texts from the rig state and the controls'
 * connecting flag. follow() runs from the constructor, on each relevant state patch and on each
 * controls change. It compares the connecting and connected flags with their last seen values,
 * then arms or cancels the single limit timer. publishIfChanged then rebuilds the JSON and
 * notifies observers only when the JSON differs from what was last published.
 */
#include "rig/LoadingOverlay.h"

#include "rig/RigControls.h"
#include "rig/RigFacade.h"

#include <algorithm>

namespace vorpin::rig {

LoadingOverlay::LoadingOverlay(RigFacade& rig, RigControls& controls, Scheduler& scheduler, bool halloween)
    : rig_(rig), controls_(controls), scheduler_(scheduler), halloween_(halloween),
      observer_(rig.addStateObserver([this](const RigStatePatch& patch) {
          // Only patches that touch the connection, the report counts or the sync flag can change
          // what follow decides or what toJson shows.
          if (patch.connected || patch.a3ReceivedCount || patch.a9ReceivedCount || patch.postConnectSyncing)
              follow();
      })) {
    controls.addChangeObserver([this] { follow(); });
    follow();
}

LoadingOverlay::~LoadingOverlay() {
    stopTimer();
    rig_.removeStateObserver(observer_);
}

const RigState& LoadingOverlay::rigState() const {
    return rig_.getState();
}

bool LoadingOverlay::hasWholeState() const {
    const RigState& s = rigState();
    return s.a9ReceivedCount >= 1 && s.a3ReceivedCount >= PROFILE_REPORTS;
}

// Shown when a connect starts and again when the rig connects; gone when neither a connect nor
// a rig is there, once the whole state has come in, or 8 s after the rig connected.
void LoadingOverlay::follow() {
    const bool connecting = controls_.connecting();
    const bool connected = rigState().connected;
    // This reacts to edges only: shown_ is set on a false-to-true change. An overlay hidden by the
    // timer therefore stays hidden while the flags stay up.
    if (connecting && !wasConnecting_)
        shown_ = true;
    if (connected && !wasConnected_) {
        shown_ = true;
        stopTimer();
        // The limit timer is rearmed on each new connection, after any older timer is cancelled,
        // so only one limit runs at a time.
        timer_ = scheduler_.callAfter(LIMIT_MS, [this] {
            timer_ = 0;
            shown_ = false;
            publishIfChanged();
        });
    }
    // This runs after the edge checks, so a connection that arrives with the whole state already
    // in hides the overlay at once. Example: 5 profile reports and 1 status report on connect
    // leave it hidden with no timer.
    if ((!connected && !connecting) || (connected && hasWholeState())) {
        stopTimer();
        shown_ = false;
    }
    wasConnecting_ = connecting;
    wasConnected_ = connected;
    publishIfChanged();
}

void LoadingOverlay::stopTimer() {
    // std::exchange zeroes timer_ as the old id goes to cancel, so a second call cancels nothing.
    if (timer_)
        scheduler_.cancel(std::exchange(timer_, 0));
}

void LoadingOverlay::publishIfChanged() {
    QJsonObject now = toJson();
    // Comparing the whole JSON keeps observers quiet when follow runs but nothing visible changed.
    if (now == published_)
        return;
    published_ = std::move(now);
    changed_.notify();
}

QJsonObject LoadingOverlay::toJson() const {
    const RigState& s = rigState();
    const auto content = [this](const QString& title, QJsonValue progress, QJsonValue note) {
        return QJsonObject{{QStringLiteral("shown"), shown()},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("progress"), progress},
                           {QStringLiteral("note"), note}};
    };
    if (controls_.connecting() && !s.connected)
        return content(QStringLiteral("Connecting…"), QJsonValue::Null, QJsonValue::Null);
    if (s.postConnectSyncing)
        return content(QStringLiteral("Syncing"), QJsonValue::Null, QStringLiteral("Please wait…"));
    // All five profile reports are in but no status report yet, so the bar is full and has its own
    // title.
    if (s.a3ReceivedCount >= PROFILE_REPORTS && s.a9ReceivedCount == 0)
        return content(QStringLiteral("Waiting for device status…"), 1, QStringLiteral("Syncing"));
    // Clamped to 5 so extra reports never push the bar past 1. Example: 3 reports give progress
    // 0.6 and the note "3 / 5".
    const int counted = std::min(s.a3ReceivedCount, PROFILE_REPORTS);
    return content(halloween_ ? QStringLiteral("Brewing…") : QStringLiteral("Loading profiles"),
                   double(counted) / PROFILE_REPORTS, QStringLiteral("%1 / %2").arg(counted).arg(PROFILE_REPORTS));
}

} // namespace vorpin::rig
