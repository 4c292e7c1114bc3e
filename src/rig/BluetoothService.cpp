/*
 * Keeps the device state record and its single observer, and tracks which rig is linked and
 * through which GATT layout frames go. Linking and unlinking bump linkEpoch_, which every write
 * target carries, while resetLink bumps the record's connectionId and clears what the previous
 * link reported.
 */
#include "rig/BluetoothService.h"

namespace vorpin::rig {

BluetoothService::BluetoothService(Scheduler& scheduler, KeyValueStore& store, BleTransport& transport, QObject* parent)
    : QObject(parent), scheduler_(scheduler), store_(store), transport_(transport),
      queue_(transport, [this] { return writeTarget(); }),
      loop_(scheduler, transport,
            ReconnectLoop::Hooks{
                .mayRun = [this] { return mayAutoConnect(); },
                .storedDeviceId = [this] { return storedDeviceId(); },
                .attempt = [this] { return tryAutoConnect(); },
            }) {
    loadStoredProfileMaps(store_, state_);
}

BluetoothService::~BluetoothService() {
    // Disarming the hold makes the drop and report callbacks that share it do nothing once this
    // object is gone; the timers are cancelled so their callbacks, which use this, never run.
    if (linkHold_)
        linkHold_->holds = false;
    for (Scheduler::TimerId timer : {statsRefreshTimer_, postConnectTimer_}) {
        if (timer)
            scheduler_.cancel(timer);
    }
}

void BluetoothService::setStateCallback(StateCallback callback) {
    observer_ = std::move(callback);
}

void BluetoothService::updateState(const RigStatePatch& patch) {
    merge(state_, patch);
    if (observer_)
        observer_(patch);
}

void BluetoothService::useDeviceType(const std::optional<QString>& deviceType) {
    layout_ = layoutFor(normalizeDeviceType(deviceType.value_or(kSwitch2)));
}

void BluetoothService::linkDevice(const QString& deviceId, const QString& deviceType) {
    useDeviceType(deviceType);
    deviceId_ = deviceId;
    deviceType_ = normalizeDeviceType(deviceType);
    ++linkEpoch_;
}

void BluetoothService::unlinkDevice() {
    if (linkHold_)
        std::exchange(linkHold_, nullptr)->holds = false;
    deviceId_.reset();
    deviceType_.reset();
    settingsReceived_ = false;
    ++linkEpoch_;
}

void BluetoothService::resetLink(const std::optional<QString>& chooserName) {
    serial_.reset();
    reported_ = {};
    const QString name = chooserName.value_or(QString()).trimmed();
    RigStatePatch patch;
    // connectionId + 1 marks a new link; work that saved the old number, such as the firmware
    // read, then drops its result.
    patch.connectionId = state_.connectionId + 1;
    patch.linkSerial.emplace();
    patch.linkName = name.isEmpty() ? Nullable<QString>() : Nullable<QString>(name);
    patch.linkA3 = 0;
    patch.linkFirmware.emplace();
    patch.rigUnit = QStringLiteral("F");
    patch.tempOffset = 0;
    patch.stats.emplace();
    updateState(patch);
}

std::optional<WriteTarget> BluetoothService::writeTarget() const {
    if (!deviceId_)
        return std::nullopt;
    return WriteTarget{*deviceId_, layout_.rigService, layout_.writeChar, linkEpoch_};
}

} // namespace vorpin::rig
