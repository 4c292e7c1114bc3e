#include "rig/BluetoothService.h"

#include "profiles/HeatModes.h"

namespace vorpin::rig {

// Hold keeps the rig at the temperature it has reached: Steady at the measured temperature,
// with the profile's own mode and target remembered for later.
void BluetoothService::enterHoldState(int measuredTemp) {
    hold_.preHoldMode = state_.heatMode;
    hold_.preHoldTemp = state_.targetTemp;
    hold_.enteredAt.mark(scheduler_.nowMs());
    RigStatePatch patch;
    patch.holdActive = true;
    patch.heatMode = profiles::kModeSteady;
    patch.targetTemp = measuredTemp;
    updateState(patch);
}

void BluetoothService::leaveHoldState() {
    hold_.enteredAt.clear();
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

} // namespace vorpin::rig
