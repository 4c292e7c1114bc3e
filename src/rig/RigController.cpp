/*
 * Keeps the device state record and the identity of the linked rig. updateState merges each patch
 * into the record, then hands it to the setStateCallback observer and after it to every added
 * observer. linkDevice and unlinkDevice move the link number, which writeTarget sends along with
 * the rig's service and write characteristic.
 */
#include "rig/RigController.h"

namespace vorpin::rig {

// The queue gets writeTarget as a function, not a fixed target, so it sees the rig linked at the
// time it asks.
RigController::RigController(Scheduler& scheduler, KeyValueStore& store, BleTransport& transport, QObject* parent)
    : QObject(parent), scheduler_(scheduler), store_(store), transport_(transport),
      queue_(transport, [this] { return writeTarget(); }) {
    loadStoredProfileMaps(store_, state_);
}

RigController::~RigController() {
    if (statsRefreshTimer_)
        scheduler_.cancel(statsRefreshTimer_);
}

void RigController::setStateCallback(StateCallback callback) {
    callback_ = std::move(callback);
}

RigController::ObserverId RigController::addStateObserver(StateCallback callback) {
    return observers_.add(std::move(callback));
}

void RigController::removeStateObserver(ObserverId id) {
    observers_.remove(id);
}

void RigController::updateState(const RigStatePatch& patch) {
    // Merged before anyone is told, so an observer reading getState already sees this patch.
    merge(state_, patch);
    if (callback_)
        callback_(patch);
    observers_.notify(patch);
}

void RigController::useDeviceType(const std::optional<QString>& deviceType) {
    layout_ = layoutFor(normalizeDeviceType(deviceType.value_or(SWITCH2)));
}

void RigController::linkDevice(const QString& deviceId, const QString& deviceType) {
    useDeviceType(deviceType);
    deviceId_ = deviceId;
    deviceType_ = normalizeDeviceType(deviceType);
    // Moves on unlink too: link 0→1, unlink 1→2, so a number taken earlier never matches later.
    ++linkEpoch_;
}

void RigController::unlinkDevice() {
    deviceId_.reset();
    deviceType_.reset();
    settingsReceived_ = false;
    ++linkEpoch_;
}

void RigController::resetLink(const std::optional<QString>& chooserName) {
    device_.noteSerial(std::nullopt);
    reported_ = {};
    // A name of only spaces is stored as null.
    const QString name = chooserName.value_or(QString()).trimmed();
    RigStatePatch patch;
    // Counts up from the record's current value; readFirmware compares it to ignore results from
    // an older link.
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

std::optional<WriteTarget> RigController::writeTarget() const {
    if (!deviceId_)
        return std::nullopt;
    return WriteTarget{*deviceId_, layout_.rigService, layout_.writeChar, linkEpoch_};
}

} // namespace vorpin::rig
