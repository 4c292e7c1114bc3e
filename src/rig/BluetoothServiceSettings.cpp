#include "rig/BluetoothService.h"

namespace vorpin::rig {

// Device settings change optimistically: the record first, then one 0xB9 that restates every
// setting with the session as it runs. The echo window keeps a late report from undoing it.
QCoro::Task<bool> BluetoothService::applyDeviceSetting(RigStatePatch patch) {
    stamps_.lastSettingsAt.mark(scheduler_.nowMs());
    updateState(patch);
    return writeB9(state_.heating, state_.sessionExtend);
}

QCoro::Task<bool> BluetoothService::setBrightness(int percent) {
    RigStatePatch patch;
    patch.brightness = percent;
    return applyDeviceSetting(std::move(patch));
}

} // namespace vorpin::rig
