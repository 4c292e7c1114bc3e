#include "rig/BluetoothService.h"

#include "profiles/HeatModes.h"

#include <QPointer>

namespace vorpin::rig {

// Hold keeps the rig at the temperature it has reached: Steady at the measured temperature,
// with the profile's own mode and target remembered for later.
void BluetoothService::enterHoldState(int measuredTemp) {
    hold_.preHoldMode = state_.heatMode;
    hold_.preHoldTemp = state_.targetTemp;
    hold_.enteredAt.mark(scheduler_.nowMs());
    ++hold_.generation;
    RigStatePatch patch;
    patch.holdActive = true;
    patch.heatMode = profiles::kModeSteady;
    patch.targetTemp = measuredTemp;
    updateState(patch);
}

void BluetoothService::leaveHoldState() {
    hold_.enteredAt.clear();
    ++hold_.generation;
    RigStatePatch patch;
    patch.holdActive = false;
    patch.heatMode = hold_.preHoldMode;
    patch.targetTemp = hold_.preHoldTemp;
    updateState(patch);
}

// The rig ended the session while holding: give the profile its mode and target back. Both
// frames are queued at once, so they reach the rig in this order.
void BluetoothService::endHoldAfterSession() {
    leaveHoldState();
    sendInBackground(writeModePacket(hold_.preHoldMode), QStringLiteral("restoring the mode after hold"));
    sendInBackground(writeTempPacket(hold_.preHoldTemp), QStringLiteral("restoring the target after hold"));
}

QCoro::Task<> BluetoothService::toggleHold() {
    if (!state_.heating)
        co_return;
    if (state_.holdActive)
        co_await leaveHold();
    else
        co_await enterHold();
}

// The individual frames' results do not matter; the sequence stops once its link is gone or
// hold has been entered or left again meanwhile, so a stale step never undoes a newer one.
//
// The part both directions share: heating off, then the profile's mode and target. True when
// the sequence is still current after the target frame.
QCoro::Task<bool> BluetoothService::holdFrames(int profile, int mode, int tempF) {
    const Sequence started = sequence();
    QPointer<BluetoothService> self(this);
    Scheduler& clock = scheduler_;
    const auto goOn = [&](qint64 ms) -> QCoro::Task<bool> {
        co_await clock.sleep(ms);
        co_return self && self->stillCurrent(started);
    };
    co_await writeB9(false, 0);
    if (!co_await goOn(kHoldSettleMs))
        co_return false;
    co_await self->writeModePacket(mode, profile);
    if (!co_await goOn(kHoldStepMs))
        co_return false;
    co_await self->writeTempPacket(tempF, profile);
    co_return self && self->stillCurrent(started);
}

QCoro::Task<> BluetoothService::enterHold() {
    const int profile = frameProfile(state_);
    const int measured = state_.temperature;
    enterHoldState(measured);
    const Sequence started = sequence();
    QPointer<BluetoothService> self(this);
    Scheduler& clock = scheduler_;
    if (!co_await holdFrames(profile, profiles::kModeSteady, measured))
        co_return;
    co_await clock.sleep(kHoldStepMs);
    if (!self || !self->stillCurrent(started))
        co_return;
    RigStatePatch patch;
    patch.tempOffset = 0;
    self->updateState(patch);
    co_await self->writeB9(true, 0, {.offset = 0});
}

// Heating stays off afterwards.
QCoro::Task<> BluetoothService::leaveHold() {
    const int profile = frameProfile(state_);
    const int mode = hold_.preHoldMode;
    const int target = hold_.preHoldTemp;
    leaveHoldState();
    co_await holdFrames(profile, mode, target);
}

} // namespace vorpin::rig
