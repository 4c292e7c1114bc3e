#include "rig/HoldSequence.h"

#include "rig/RigController.h" // sendInBackground

#include <QPointer>

namespace vorpin::rig {

void HoldSequence::enterState(int measuredTemp) {
    const RigState& state = rig_.getState();
    preHoldMode_ = state.heatMode;
    preHoldTemp_ = state.targetTemp;
    enteredAt_.mark(rig_.scheduler().nowMs());
    ++generation_;
    RigStatePatch patch;
    patch.holdActive = true;
    patch.heatMode = profiles::MODE_STEADY;
    patch.targetTemp = measuredTemp;
    rig_.updateState(patch);
}

void HoldSequence::leaveState() {
    enteredAt_.clear();
    ++generation_;
    RigStatePatch patch;
    patch.holdActive = false;
    patch.heatMode = preHoldMode_;
    patch.targetTemp = preHoldTemp_;
    rig_.updateState(patch);
}

// Both frames are queued at once, so they reach the rig in this order.
void HoldSequence::endAfterSession() {
    leaveState();
    sendInBackground(rig_.writeModePacket(preHoldMode_, std::nullopt), QStringLiteral("restoring the mode after hold"));
    sendInBackground(rig_.writeTempPacket(preHoldTemp_, std::nullopt),
                     QStringLiteral("restoring the target after hold"));
}

void HoldSequence::endWithLink() {
    if (rig_.getState().holdActive)
        leaveState();
}

QCoro::Task<> HoldSequence::toggle() {
    if (!rig_.getState().heating)
        co_return;
    if (rig_.getState().holdActive)
        co_await leave();
    else
        co_await enter();
}

// The individual frames' results do not matter; the sequence stops once its link is gone or
// hold has been entered or left again meanwhile.
//
// The part both directions share: heating off, then the profile's mode and target. True when
// the sequence is still current after the target frame.
QCoro::Task<bool> HoldSequence::frames(int profile, int mode, int tempF) {
    QPointer<QObject> alive(rig_.lifetime());
    const Sequence started = sequence();
    Scheduler& clock = rig_.scheduler();
    const auto goOn = [&](qint64 ms) -> QCoro::Task<bool> {
        co_await clock.sleep(ms);
        co_return alive&& stillCurrent(started);
    };
    co_await rig_.writeB9(false, 0, {});
    if (!co_await goOn(HOLD_SETTLE_MS))
        co_return false;
    co_await rig_.writeModePacket(mode, profile);
    if (!co_await goOn(HOLD_STEP_MS))
        co_return false;
    co_await rig_.writeTempPacket(tempF, profile);
    co_return alive&& stillCurrent(started);
}

QCoro::Task<> HoldSequence::enter() {
    const int profile = frameProfile(rig_.getState());
    const int measured = rig_.getState().temperature;
    enterState(measured);
    QPointer<QObject> alive(rig_.lifetime());
    const Sequence started = sequence();
    Scheduler& clock = rig_.scheduler();
    if (!co_await frames(profile, profiles::MODE_STEADY, measured))
        co_return;
    co_await clock.sleep(HOLD_STEP_MS);
    if (!alive || !stillCurrent(started))
        co_return;
    RigStatePatch patch;
    patch.tempOffset = 0;
    rig_.updateState(patch);
    co_await rig_.writeB9(true, 0, {.offset = 0});
}

// Heating stays off afterwards.
QCoro::Task<> HoldSequence::leave() {
    const int profile = frameProfile(rig_.getState());
    const int mode = preHoldMode_;
    const int target = preHoldTemp_;
    leaveState();
    co_await frames(profile, mode, target);
}

} // namespace vorpin::rig
