#include "rig/RigControls.h"

#include "rig/RigFacade.h"
#include "runtime/Spawn.h"

#include <QJsonValue>

#include <algorithm>
#include <exception>

namespace vorpin::rig {

namespace {
const QString CONNECT_FAILED = QStringLiteral("Failed to connect. Make sure the device is on and nearby.");
const QString CONNECTION_FAILED = QStringLiteral("Connection failed");
} // namespace

RigControls::RigControls(RigFacade& rig, KeyValueStore& store)
    : rig_(rig), store_(store),
      observer_(rig.addStateObserver([this](const RigStatePatch& patch) { observe(patch); })) {}

RigControls::~RigControls() {
    rig_.removeStateObserver(observer_);
}

QJsonObject RigControls::toJson() const {
    return {{QStringLiteral("connecting"), connecting_},
            {QStringLiteral("error"), error_ ? QJsonValue(*error_) : QJsonValue(QJsonValue::Null)}};
}

void RigControls::publish() {
    changed_.notify();
}

QCoro::Task<> RigControls::connect(QString deviceType) {
    if (deviceType.isEmpty())
        co_return;
    connecting_ = true;
    error_.reset();
    publish();
    try {
        if (!co_await rig_.connect(deviceType))
            error_ = CONNECT_FAILED;
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
    } catch (...) {
        error_ = CONNECTION_FAILED;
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
    co_return co_await rig_.setTemperature(std::clamp(tempF, MIN_SCREEN_TEMP_F, MAX_SCREEN_TEMP_F));
}

QCoro::Task<bool> RigControls::pressFire() {
    if (rig_.getState().heating)
        return rig_.stopHeat();
    return advancedStealth() ? rig_.stealthFire() : rig_.startHeat();
}

bool RigControls::autoConnectEnabled() const {
    return store_.value(AUTO_CONNECT_KEY) == QLatin1String("1");
}

bool RigControls::advancedStealth() const {
    return store_.value(STEALTH_KEY) == QLatin1String("1");
}

void RigControls::applyAutoConnectSetting() {
    const bool enabled = autoConnectEnabled();
    rig_.setAutoConnectEnabled(enabled);
    if (enabled)
        rig_.startBackgroundScan();
}

void RigControls::setAdvancedStealth(bool enabled) {
    store_.set(STEALTH_KEY, enabled ? QStringLiteral("1") : QStringLiteral("0"));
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
