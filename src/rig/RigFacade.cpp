#include "rig/RigFacade.h"

#include <utility>

namespace vorpin::rig {
namespace {

QCoro::Task<bool> refused() {
    co_return false;
}
QCoro::Task<> nothing() {
    co_return;
}

// The controller's answer, or false while there is none.
template <class Op> QCoro::Task<bool> sendTo(BluetoothService* controller, Op op) {
    return controller ? op(*controller) : refused();
}
template <class Op> QCoro::Task<> runOn(BluetoothService* controller, Op op) {
    return controller ? op(*controller) : nothing();
}

} // namespace

void RigFacade::attach(BluetoothService& controller) {
    controller_ = &controller;
    if (observer_)
        controller.setStateCallback(*observer_);
    if (autoConnect_)
        controller.setAutoConnectEnabled(*autoConnect_);
    for (const Completion<bool>& waiter : std::exchange(waiting_, {}))
        waiter.complete(true);
}

QCoro::Task<BluetoothService*> RigFacade::controllerReady() {
    if (!controller_) {
        Completion<bool> ready;
        waiting_.push_back(ready);
        co_await ready;
    }
    co_return controller_;
}

QCoro::Task<bool> RigFacade::tryAutoConnect() {
    BluetoothService* controller = co_await controllerReady();
    co_return co_await controller->tryAutoConnect();
}

QCoro::Task<bool> RigFacade::connect(QString deviceType) {
    BluetoothService* controller = co_await controllerReady();
    co_return co_await controller->connect(std::move(deviceType));
}

QCoro::Task<> RigFacade::disconnect() {
    return runOn(controller_, [](BluetoothService& c) { return c.disconnect(); });
}

void RigFacade::setAutoConnectEnabled(bool enabled) {
    autoConnect_ = enabled;
    if (controller_)
        controller_->setAutoConnectEnabled(enabled);
}

void RigFacade::startBackgroundScan() {
    if (controller_)
        controller_->startBackgroundScan();
}

QCoro::Task<> RigFacade::stopBackgroundScan() {
    return runOn(controller_, [](BluetoothService& c) { return c.stopBackgroundScan(); });
}

QCoro::Task<bool> RigFacade::setTemperature(int tempF) {
    return sendTo(controller_, [tempF](BluetoothService& c) { return c.setTemperature(tempF); });
}

QCoro::Task<bool> RigFacade::setProfileTemperature(int profile, int tempF) {
    return sendTo(controller_, [=](BluetoothService& c) { return c.setProfileTemperature(profile, tempF); });
}

QCoro::Task<bool> RigFacade::setProfile(int profile) {
    return sendTo(controller_, [profile](BluetoothService& c) { return c.setProfile(profile); });
}

QCoro::Task<bool> RigFacade::setHeatMode(int modeCode) {
    return sendTo(controller_, [modeCode](BluetoothService& c) { return c.setHeatMode(modeCode); });
}

QCoro::Task<bool> RigFacade::setProfileMode(int profile, int modeCode) {
    return sendTo(controller_, [=](BluetoothService& c) { return c.setProfileMode(profile, modeCode); });
}

QCoro::Task<bool> RigFacade::setCustomCurve(Curve points) {
    return sendTo(controller_, [&points](BluetoothService& c) { return c.setCustomCurve(std::move(points)); });
}

QCoro::Task<bool> RigFacade::setProfileCustomCurve(int profile, Curve points) {
    return sendTo(controller_,
                  [&](BluetoothService& c) { return c.setProfileCustomCurve(profile, std::move(points)); });
}

QCoro::Task<bool> RigFacade::setHoldTime(int seconds, std::optional<int> profile) {
    return sendTo(controller_, [=](BluetoothService& c) { return c.setHoldTime(seconds, profile); });
}

QCoro::Task<bool> RigFacade::startHeat() {
    return sendTo(controller_, [](BluetoothService& c) { return c.startHeat(); });
}

QCoro::Task<bool> RigFacade::stopHeat() {
    return sendTo(controller_, [](BluetoothService& c) { return c.stopHeat(); });
}

QCoro::Task<bool> RigFacade::addTime() {
    return sendTo(controller_, [](BluetoothService& c) { return c.addTime(); });
}

QCoro::Task<bool> RigFacade::fire() {
    return sendTo(controller_, [](BluetoothService& c) { return c.fire(); });
}

QCoro::Task<bool> RigFacade::stealthFire() {
    return sendTo(controller_, [](BluetoothService& c) { return c.stealthFire(); });
}

void RigFacade::setStealthMode(bool enabled) {
    if (controller_)
        controller_->setStealthMode(enabled);
}

QCoro::Task<bool> RigFacade::nudgeTemp(int direction) {
    return sendTo(controller_, [direction](BluetoothService& c) { return c.nudgeTemp(direction); });
}

QCoro::Task<> RigFacade::toggleHold() {
    return runOn(controller_, [](BluetoothService& c) { return c.toggleHold(); });
}

QCoro::Task<bool> RigFacade::setHaptic(bool enabled) {
    return sendTo(controller_, [enabled](BluetoothService& c) { return c.setHaptic(enabled); });
}

QCoro::Task<bool> RigFacade::setBrightness(int percent) {
    return sendTo(controller_, [percent](BluetoothService& c) { return c.setBrightness(percent); });
}

QCoro::Task<bool> RigFacade::setLightMode(int mode) {
    return sendTo(controller_, [mode](BluetoothService& c) { return c.setLightMode(mode); });
}

QCoro::Task<bool> RigFacade::setAutoShutOff(int minutes) {
    return sendTo(controller_, [minutes](BluetoothService& c) { return c.setAutoShutOff(minutes); });
}

QCoro::Task<bool> RigFacade::setRigUnit(QString unit) {
    return sendTo(controller_, [&unit](BluetoothService& c) { return c.setRigUnit(std::move(unit)); });
}

QCoro::Task<bool> RigFacade::startClean() {
    return sendTo(controller_, [](BluetoothService& c) { return c.startClean(); });
}

QCoro::Task<bool> RigFacade::stopClean() {
    return sendTo(controller_, [](BluetoothService& c) { return c.stopClean(); });
}

std::optional<QString> RigFacade::getDeviceName() {
    return controller_ ? controller_->getDeviceName() : std::nullopt;
}

std::optional<QString> RigFacade::getDeviceSerial() const {
    return controller_ ? controller_->getDeviceSerial() : std::nullopt;
}

QCoro::Task<bool> RigFacade::setDeviceName(QString name) {
    return sendTo(controller_, [&name](BluetoothService& c) { return c.setDeviceName(std::move(name)); });
}

const RigState& RigFacade::getState() const {
    return controller_ ? controller_->getState() : initialState;
}

void RigFacade::setStateCallback(StateCallback callback) {
    observer_ = callback;
    if (controller_)
        controller_->setStateCallback(std::move(callback));
}

} // namespace vorpin::rig
