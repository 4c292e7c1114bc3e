#include "rig/RigControls.h"

#include "rig/RigFacade.h"
#include "runtime/Spawn.h"

#include <QJsonValue>

#include <algorithm>
#include <exception>

namespace vorpin::rig {

namespace {
const QString kConnectFailed = QStringLiteral("Failed to connect. Make sure the device is on and nearby.");
const QString kConnectionFailed = QStringLiteral("Connection failed");
} // namespace

RigControls::RigControls(RigFacade& rig, KeyValueStore& store, EventSink events)
    : rig_(rig), store_(store), events_(std::move(events)) {}

QJsonObject RigControls::toJson() const {
    return {{QStringLiteral("connecting"), connecting_},
            {QStringLiteral("error"), error_ ? QJsonValue(*error_) : QJsonValue(QJsonValue::Null)}};
}

void RigControls::publish() {
    if (events_)
        events_(QStringLiteral("rig:controls"), toJson());
}

QCoro::Task<> RigControls::connect(QString deviceType) {
    if (deviceType.isEmpty())
        co_return;
    connecting_ = true;
    error_.reset();
    publish();
    try {
        if (!co_await rig_.connect(deviceType))
            error_ = kConnectFailed;
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
    } catch (...) {
        error_ = kConnectionFailed;
    }
    connecting_ = false;
    publish();
}

void RigControls::clearError() {
    if (!error_)
        return;
    error_.reset();
    publish();
}

QCoro::Task<bool> RigControls::setTemperature(int tempF) {
    co_return co_await rig_.setTemperature(std::clamp(tempF, kMinScreenTempF, kMaxScreenTempF));
}

QCoro::Task<bool> RigControls::pressFire() {
    if (rig_.getState().heating)
        return rig_.stopHeat();
    return advancedStealth() ? rig_.stealthFire() : rig_.startHeat();
}

bool RigControls::autoConnectEnabled() const {
    return store_.value(kAutoConnectKey) == QLatin1String("1");
}

bool RigControls::advancedStealth() const {
    return store_.value(kStealthKey) == QLatin1String("1");
}

void RigControls::applyAutoConnectSetting() {
    const bool enabled = autoConnectEnabled();
    rig_.setAutoConnectEnabled(enabled);
    if (enabled)
        rig_.startBackgroundScan();
}

void RigControls::setAdvancedStealth(bool enabled) {
    store_.set(kStealthKey, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    if (rig_.getState().connected)
        applyStealth();
}

void RigControls::observe(const RigStatePatch& patch) {
    if (patch.brightness && *patch.brightness > 0)
        lastBrightnessAboveZero_ = *patch.brightness;
    if (!patch.connected)
        return;
    if (*patch.connected)
        applyStealth();
    else
        appliedStealth_.reset();
}

// Stealth on dims the rig to 0 and remembers the brightness to come back to; off restores it,
// except right after a connect, when nothing was dimmed on this connection.
void RigControls::applyStealth() {
    const bool setting = advancedStealth();
    rig_.setStealthMode(setting);
    if (appliedStealth_ == setting)
        return;
    const bool appliedBefore = appliedStealth_.has_value();
    appliedStealth_ = setting;
    if (setting) {
        brightnessToRestore_ = lastBrightnessAboveZero_;
        spawn(rig_.setBrightness(0).then([](bool) {}), QStringLiteral("stealth brightness"));
    } else if (appliedBefore) {
        spawn(rig_.setBrightness(brightnessToRestore_).then([](bool) {}), QStringLiteral("restore brightness"));
    }
}

} // namespace vorpin::rig
