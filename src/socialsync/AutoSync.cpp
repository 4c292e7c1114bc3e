/*
 * Keeps automatic uploads running for the connected rig. The constructor snapshots the watched rig
 * fields and registers a state observer. When a patch really changes any watched value, restart
 * bumps the generation, cancels the timer and, if the rig is connected and Social is on, calls
 * tick. tick uploads at once and reschedules itself every UPLOAD_INTERVAL_MS. Each upload carries
 * a StillCurrent check built from that generation, the connection id and the shared alive flag, so
 * a restart, a reconnect or destruction makes older runs stale.
 */
#include "socialsync/AutoSync.h"

#include "runtime/Spawn.h"
#include "socialsync/SocialSync.h"

namespace vorpin::socialsync {
AutoSync::AutoSync(rig::RigFacade& rig, SocialSync& sync, Scheduler& scheduler, std::function<bool()> socialOn)
    : rig_(rig), sync_(sync), scheduler_(scheduler), socialOn_(std::move(socialOn)),
      watched_(watchedOf(rig.getState())) {
    observer_ = rig_.addStateObserver([this](const rig::RigStatePatch& patch) { onPatch(patch); });
}

AutoSync::~AutoSync() {
    *alive_ = false;
    // The timer is cancelled here so no tick can fire on a destroyed object; uploads already
    // spawned are stopped by the alive flag instead.
    scheduler_.cancel(timer_);
    rig_.removeStateObserver(observer_);
}

AutoSync::Watched AutoSync::watchedOf(const rig::RigState& s) {
    return {s.connected, s.connectionId, s.stats, s.linkA3, s.linkSerial, s.postConnectSyncing, s.profileCustomCurves};
}

void AutoSync::onPatch(const rig::RigStatePatch& patch) {
    if (!patch.connected && !patch.connectionId && !patch.stats && !patch.linkA3 && !patch.linkSerial &&
        !patch.postConnectSyncing && !patch.profileCustomCurves)
        return;
    Watched now = watchedOf(rig_.getState());
    // A patch that re-sends the same values must not restart the cycle, or a chatty rig would
    // upload on every patch.
    if (now == watched_)
        return;
    watched_ = std::move(now);
    restart();
}

void AutoSync::restart() {
    // Bumping the generation first makes every StillCurrent captured by earlier ticks return
    // false, even when no new run starts.
    ++generation_;
    scheduler_.cancel(timer_);
    timer_ = 0;
    if (!rig_.getState().connected || !socialOn_())
        return;
    tick();
}

bool AutoSync::isCurrent(int generation, int connectionId) const {
    return generation == generation_ && rig_.getState().connectionId == connectionId;
}

void AutoSync::tick() {
    const rig::RigState state = rig_.getState();
    const int generation = generation_;
    const int connectionId = state.connectionId;
    // The closure holds its own copy of the alive pointer, and *alive is read before isCurrent
    // touches this.
    StillCurrent current = [this, alive = alive_, generation, connectionId] {
        return *alive && isCurrent(generation, connectionId);
    };
    // Rescheduling before the upload is spawned keeps the interval going whatever the upload's
    // outcome.
    timer_ = scheduler_.callAfter(UPLOAD_INTERVAL_MS, [this] { tick(); });
    spawn(syncQuietly(sync_, state, {false, std::move(current)}), QStringLiteral("automatic upload"));
}

} // namespace vorpin::socialsync
