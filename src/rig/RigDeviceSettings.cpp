/*
 * Device settings, cleaning and identity, working through a Host interface rather than the
 * controller itself. Each setting opens the host's echo window and updates its record. It then
 * sends one 0xB9 with the current session fields. Name and serial are stored under keys derived
 * from the linked device type. Across the pause between name frames, the host's lifetime object
 * shows whether it still exists.
 */
#include "rig/RigDeviceSettings.h"

#include "profiles/TemperatureUnits.h"
#include "rig/FirmwareVersion.h"
#include "rig/RigStorage.h"

#include <QPointer>

namespace vorpin::rig {

QCoro::Task<bool> RigDeviceSettings::apply(RigStatePatch patch) {
    // The echo window opens before the record changes.
    rig_.markSettingsChange();
    rig_.updateState(patch);
    const RigState& state = rig_.getState();
    // heating and sessionExtend are read after updateState, so the frame carries the session as it
    // runs.
    return rig_.writeB9(state.heating, state.sessionExtend, {});
}

QCoro::Task<bool> RigDeviceSettings::setHaptic(bool enabled) {
    RigStatePatch patch;
    patch.haptic = enabled;
    return apply(std::move(patch));
}

QCoro::Task<bool> RigDeviceSettings::setBrightness(int percent) {
    RigStatePatch patch;
    patch.brightness = percent;
    return apply(std::move(patch));
}

QCoro::Task<bool> RigDeviceSettings::setLightMode(int mode) {
    RigStatePatch patch;
    patch.lightMode = mode;
    return apply(std::move(patch));
}

QCoro::Task<bool> RigDeviceSettings::setAutoShutOff(int minutes) {
    RigStatePatch patch;
    patch.autoShutOff = minutes;
    return apply(std::move(patch));
}

QCoro::Task<bool> RigDeviceSettings::setRigUnit(QString unit) {
    // Unknown units and firmware without quick adjust both return false before any state changes.
    if (!profiles::temperatureUnitNamed(unit) || !hasQuickAdjust(firmwareDate(rig_.getState().linkFirmware)))
        co_return false; // older firmware shows Fahrenheit only
    RigStatePatch patch;
    patch.rigUnit = unit;
    co_return co_await apply(std::move(patch));
}

QCoro::Task<bool> RigDeviceSettings::startClean() {
    return rig_.write(cleanFrame(true));
}

QCoro::Task<bool> RigDeviceSettings::stopClean() {
    return rig_.write(cleanFrame(false));
}

QString RigDeviceSettings::storedNameKey() const {
    return deviceNameKey(rig_.linkedDeviceType());
}

std::optional<QString> RigDeviceSettings::getDeviceName() {
    const QString key = storedNameKey();
    if (const std::optional<QString>& chooserName = rig_.chooserName()) {
        const QString name = chooserName->trimmed();
        if (!name.isEmpty()) {
            store_.set(key, name);
            return name;
        }
    }
    return store_.get(key);
}

// The chooser's name and linkName stay as they are: they name this link.
QCoro::Task<bool> RigDeviceSettings::setDeviceName(QString name) {
    const auto [head, tail] = nameFrames(name);
    const quint64 link = rig_.linkNumber();
    // Host is not a QObject, so its lifetime QObject is guarded to detect destruction during the
    // sleep.
    QPointer<QObject> alive(rig_.lifetime());
    Scheduler& clock = rig_.scheduler();
    if (!co_await rig_.write(head))
        co_return false;
    co_await clock.sleep(FRAME_SPACING_MS);
    if (!alive || rig_.linkNumber() != link)
        co_return false;
    const bool written = co_await rig_.write(tail);
    // Stored only when the second frame succeeded.
    if (written && alive)
        store_.set(storedNameKey(), deviceNameForRig(name));
    co_return written;
}

void RigDeviceSettings::noteSerial(std::optional<QString> serial) {
    serial_ = std::move(serial);
    // A nullopt clears the serial in memory but leaves the stored one as it was.
    if (serial_)
        store_.set(deviceSerialKey(rig_.linkedDeviceType()), *serial_);
}

} // namespace vorpin::rig
