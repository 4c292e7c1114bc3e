/*
 * Forwards each call to the controller it was built with. Connection calls go to the controller's
 * connection part, device settings and identity go to its device part, and everything else goes to
 * the controller itself. These functions are not coroutines. Each one returns the controller's
 * task or value unchanged, so results, failures and the order of effects are the controller's own.
 */
#include "rig/RigFacade.h"

namespace vorpin::rig {

// ---- Connection lifecycle

QCoro::Task<bool> RigFacade::tryAutoConnect() {
    // Connection lifecycle goes to rig_.connection(), not to the controller's own members.
    return rig_.connection().tryAutoConnect();
}

QCoro::Task<bool> RigFacade::connect(QString deviceType) {
    return rig_.connection().connect(std::move(deviceType));
}

QCoro::Task<> RigFacade::disconnect() {
    return rig_.connection().disconnect();
}

void RigFacade::setAutoConnectEnabled(bool enabled) {
    rig_.connection().setAutoConnectEnabled(enabled);
}

void RigFacade::startBackgroundScan() {
    rig_.connection().startBackgroundScan();
}

QCoro::Task<> RigFacade::stopBackgroundScan() {
    return rig_.connection().stopBackgroundScan();
}

// ---- Temperatures, profiles, modes, curves, hold time

QCoro::Task<bool> RigFacade::setTemperature(int tempF) {
    return rig_.setTemperature(tempF);
}

QCoro::Task<bool> RigFacade::setProfileTemperature(int profile, int tempF) {
    return rig_.setProfileTemperature(profile, tempF);
}

QCoro::Task<bool> RigFacade::setProfile(int profile) {
    return rig_.setProfile(profile);
}

QCoro::Task<bool> RigFacade::setHeatMode(int modeCode) {
    return rig_.setHeatMode(modeCode);
}

QCoro::Task<bool> RigFacade::setProfileMode(int profile, int modeCode) {
    return rig_.setProfileMode(profile, modeCode);
}

QCoro::Task<bool> RigFacade::setCustomCurve(Curve points) {
    return rig_.setCustomCurve(std::move(points));
}

QCoro::Task<bool> RigFacade::setProfileCustomCurve(int profile, Curve points) {
    return rig_.setProfileCustomCurve(profile, std::move(points));
}

// A missing profile is passed on as it is; the controller decides which profile that means.
QCoro::Task<bool> RigFacade::setHoldTime(int seconds, std::optional<int> profile) {
    return rig_.setHoldTime(seconds, profile);
}

// ---- Heating session

QCoro::Task<bool> RigFacade::startHeat() {
    return rig_.startHeat();
}

QCoro::Task<bool> RigFacade::stopHeat() {
    return rig_.stopHeat();
}

QCoro::Task<bool> RigFacade::addTime() {
    return rig_.addTime();
}

QCoro::Task<bool> RigFacade::fire() {
    return rig_.fire();
}

QCoro::Task<bool> RigFacade::stealthFire() {
    return rig_.stealthFire();
}

// This is a plain setter with no task. It only changes what the controller does on later fire
// calls and sends nothing by itself.
void RigFacade::setStealthMode(bool enabled) {
    rig_.setStealthMode(enabled);
}

QCoro::Task<bool> RigFacade::nudgeTemp(int direction) {
    return rig_.nudgeTemp(direction);
}

QCoro::Task<> RigFacade::toggleHold() {
    return rig_.toggleHold();
}

// ---- Device settings, cleaning, identity

QCoro::Task<bool> RigFacade::setHaptic(bool enabled) {
    // Device settings, cleaning and identity go to rig_.device(). The boolean result is whatever
    // that part reports.
    return rig_.device().setHaptic(enabled);
}

QCoro::Task<bool> RigFacade::setBrightness(int percent) {
    return rig_.device().setBrightness(percent);
}

QCoro::Task<bool> RigFacade::setLightMode(int mode) {
    return rig_.device().setLightMode(mode);
}

QCoro::Task<bool> RigFacade::setAutoShutOff(int minutes) {
    return rig_.device().setAutoShutOff(minutes);
}

QCoro::Task<bool> RigFacade::setRigUnit(QString unit) {
    return rig_.device().setRigUnit(std::move(unit));
}

QCoro::Task<bool> RigFacade::startClean() {
    return rig_.device().startClean();
}

QCoro::Task<bool> RigFacade::stopClean() {
    return rig_.device().stopClean();
}

// This returns at once with no task. An empty optional comes from the device part and means it has
// no name to give.
std::optional<QString> RigFacade::getDeviceName() {
    return rig_.device().getDeviceName();
}

std::optional<QString> RigFacade::getDeviceSerial() const {
    return rig_.device().getDeviceSerial();
}

QCoro::Task<bool> RigFacade::setDeviceName(QString name) {
    return rig_.device().setDeviceName(std::move(name));
}

// ---- The device state record

const RigState& RigFacade::getState() const {
    // The reference points into the controller, so it must not be kept beyond the controller's
    // lifetime.
    return rig_.getState();
}

// This sets the single callback slot, which is kept apart from the observers added below. What
// replacing an earlier callback does is up to the controller.
void RigFacade::setStateCallback(StateCallback callback) {
    rig_.setStateCallback(std::move(callback));
}

// Keep the returned id. It is the only way to remove this observer later.
RigFacade::ObserverId RigFacade::addStateObserver(StateCallback callback) {
    return rig_.addStateObserver(std::move(callback));
}

// Takes an id returned by addStateObserver.
void RigFacade::removeStateObserver(ObserverId id) {
    rig_.removeStateObserver(id);
}

} // namespace vorpin::rig
