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
template <class Op> QCoro::Task<bool> sendTo(RigController* controller, Op op) {
    return controller ? op(*controller) : refused();
}
template <class Op> QCoro::Task<> runOn(RigController* controller, Op op) {
    return controller ? op(*controller) : nothing();
}

} // namespace

void RigFacade::attach(RigController& controller) {
    controller_ = &controller;
    if (observer_)
        controller.setStateCallback(*observer_);
    controller.addStateObserver([this](const RigStatePatch& patch) { observers_.notify(patch); });
    if (autoConnect_)
        controller.setAutoConnectEnabled(*autoConnect_);
    for (const Completion<bool>& waiter : std::exchange(waiting_, {}))
        waiter.complete(true);
}

QCoro::Task<RigController*> RigFacade::controllerReady() {
    if (!controller_) {
        Completion<bool> ready;
        waiting_.push_back(ready);
        co_await ready;
    }
    co_return controller_;
}

QCoro::Task<bool> RigFacade::tryAutoConnect() {
    RigController* controller = co_await controllerReady();
    co_return co_await controller->tryAutoConnect();
}

QCoro::Task<bool> RigFacade::connect(QString deviceType) {
    RigController* controller = co_await controllerReady();
    co_return co_await controller->connect(std::move(deviceType));
}

QCoro::Task<> RigFacade::disconnect() {
    return runOn(controller_, [](RigController& c) { return c.disconnect(); });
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
    return runOn(controller_, [](RigController& c) { return c.stopBackgroundScan(); });
}

QCoro::Task<bool> RigFacade::setTemperature(int tempF) {
    return sendTo(controller_, [tempF](RigController& c) { return c.setTemperature(tempF); });
}

QCoro::Task<bool> RigFacade::setProfileTemperature(int profile, int tempF) {
    return sendTo(controller_, [=](RigController& c) { return c.setProfileTemperature(profile, tempF); });
}

QCoro::Task<bool> RigFacade::setProfile(int profile) {
    return sendTo(controller_, [profile](RigController& c) { return c.setProfile(profile); });
}

QCoro::Task<bool> RigFacade::setHeatMode(int modeCode) {
    return sendTo(controller_, [modeCode](RigController& c) { return c.setHeatMode(modeCode); });
}

QCoro::Task<bool> RigFacade::setProfileMode(int profile, int modeCode) {
    return sendTo(controller_, [=](RigController& c) { return c.setProfileMode(profile, modeCode); });
}

QCoro::Task<bool> RigFacade::setCustomCurve(Curve points) {
    return sendTo(controller_, [&points](RigController& c) { return c.setCustomCurve(std::move(points)); });
}

QCoro::Task<bool> RigFacade::setProfileCustomCurve(int profile, Curve points) {
    return sendTo(controller_, [&](RigController& c) { return c.setProfileCustomCurve(profile, std::move(points)); });
}

QCoro::Task<bool> RigFacade::setHoldTime(int seconds, std::optional<int> profile) {
    return sendTo(controller_, [=](RigController& c) { return c.setHoldTime(seconds, profile); });
}

QCoro::Task<bool> RigFacade::startHeat() {
    return sendTo(controller_, [](RigController& c) { return c.startHeat(); });
}

QCoro::Task<bool> RigFacade::stopHeat() {
    return sendTo(controller_, [](RigController& c) { return c.stopHeat(); });
}

QCoro::Task<bool> RigFacade::addTime() {
    return sendTo(controller_, [](RigController& c) { return c.addTime(); });
}

QCoro::Task<bool> RigFacade::fire() {
    return sendTo(controller_, [](RigController& c) { return c.fire(); });
}

QCoro::Task<bool> RigFacade::stealthFire() {
    return sendTo(controller_, [](RigController& c) { return c.stealthFire(); });
}

void RigFacade::setStealthMode(bool enabled) {
    if (controller_)
        controller_->setStealthMode(enabled);
}

QCoro::Task<bool> RigFacade::nudgeTemp(int direction) {
    return sendTo(controller_, [direction](RigController& c) { return c.nudgeTemp(direction); });
}

QCoro::Task<> RigFacade::toggleHold() {
    return runOn(controller_, [](RigController& c) { return c.toggleHold(); });
}

QCoro::Task<bool> RigFacade::setHaptic(bool enabled) {
    return sendTo(controller_, [enabled](RigController& c) { return c.setHaptic(enabled); });
}

QCoro::Task<bool> RigFacade::setBrightness(int percent) {
    return sendTo(controller_, [percent](RigController& c) { return c.setBrightness(percent); });
}

QCoro::Task<bool> RigFacade::setLightMode(int mode) {
    return sendTo(controller_, [mode](RigController& c) { return c.setLightMode(mode); });
}

QCoro::Task<bool> RigFacade::setAutoShutOff(int minutes) {
    return sendTo(controller_, [minutes](RigController& c) { return c.setAutoShutOff(minutes); });
}

QCoro::Task<bool> RigFacade::setRigUnit(QString unit) {
    return sendTo(controller_, [&unit](RigController& c) { return c.setRigUnit(std::move(unit)); });
}

QCoro::Task<bool> RigFacade::startClean() {
    return sendTo(controller_, [](RigController& c) { return c.startClean(); });
}

QCoro::Task<bool> RigFacade::stopClean() {
    return sendTo(controller_, [](RigController& c) { return c.stopClean(); });
}

std::optional<QString> RigFacade::getDeviceName() {
    return controller_ ? controller_->getDeviceName() : std::nullopt;
}

std::optional<QString> RigFacade::getDeviceSerial() const {
    return controller_ ? controller_->getDeviceSerial() : std::nullopt;
}

QCoro::Task<bool> RigFacade::setDeviceName(QString name) {
    return sendTo(controller_, [&name](RigController& c) { return c.setDeviceName(std::move(name)); });
}

const RigState& RigFacade::getState() const {
    return controller_ ? controller_->getState() : initialState;
}

void RigFacade::setStateCallback(StateCallback callback) {
    observer_ = callback;
    if (controller_)
        controller_->setStateCallback(std::move(callback));
}

RigFacade::ObserverId RigFacade::addStateObserver(StateCallback callback) {
    return observers_.add(std::move(callback));
}

void RigFacade::removeStateObserver(ObserverId id) {
    observers_.remove(id);
}

} // namespace vorpin::rig
