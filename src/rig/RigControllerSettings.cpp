#include "rig/RigController.h"

#include "rig/FirmwareVersion.h"

namespace vorpin::rig {

// Device settings change optimistically: the record first, then one 0xB9 that restates every
// setting with the session as it runs. The echo window keeps a late report from undoing it.
// Callers keep the values in range (brightness 0-100, auto shut-off 0-60 minutes).
QCoro::Task<bool> RigController::applyDeviceSetting(RigStatePatch patch) {
    stamps_.lastSettingsAt.mark(scheduler_.nowMs());
    updateState(patch);
    return writeB9(state_.heating, state_.sessionExtend);
}

QCoro::Task<bool> RigController::setHaptic(bool enabled) {
    RigStatePatch patch;
    patch.haptic = enabled;
    return applyDeviceSetting(std::move(patch));
}

QCoro::Task<bool> RigController::setBrightness(int percent) {
    RigStatePatch patch;
    patch.brightness = percent;
    return applyDeviceSetting(std::move(patch));
}

QCoro::Task<bool> RigController::setLightMode(int mode) {
    RigStatePatch patch;
    patch.lightMode = mode;
    return applyDeviceSetting(std::move(patch));
}

QCoro::Task<bool> RigController::setAutoShutOff(int minutes) {
    RigStatePatch patch;
    patch.autoShutOff = minutes;
    return applyDeviceSetting(std::move(patch));
}

QCoro::Task<bool> RigController::setRigUnit(QString unit) {
    const bool known = unit == QStringLiteral("F") || unit == QStringLiteral("C");
    if (!known || !hasQuickAdjust(firmwareDate(state_.linkFirmware)))
        co_return false; // older firmware shows Fahrenheit only
    RigStatePatch patch;
    patch.rigUnit = unit;
    co_return co_await applyDeviceSetting(std::move(patch));
}

QCoro::Task<bool> RigController::startClean() {
    return write(cleanFrame(true));
}

QCoro::Task<bool> RigController::stopClean() {
    return write(cleanFrame(false));
}

} // namespace vorpin::rig
