/*
 * Binds the screens to the rig. It registers as a state observer on construction and removes
 * itself on destruction. observe tracks brightness and connection changes to drive stealth. A JSON
 * snapshot of connecting, error and shown brightness is kept in shown_, and change observers hear
 * only through publish. A connect error stays until a one-shot timer clears it.
 */
#include "rig/RigControls.h"

#include "profiles/ProfileLimits.h"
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

RigControls::RigControls(RigFacade& rig, KeyValueStore& store, Scheduler& scheduler)
    : rig_(rig), store_(store), scheduler_(scheduler),
      observer_(rig.addStateObserver([this](const RigStatePatch& patch) { observe(patch); })) {
    // Initial snapshot so the first publishIfChanged compares against real values.
    shown_ = toJson();
}

RigControls::~RigControls() {
    // Cancelled before the observer is removed, so the timer cannot call back into a destroyed
    // object.
    cancelErrorTimer();
    rig_.removeStateObserver(observer_);
}

QJsonObject RigControls::toJson() const {
    const bool stealth = advancedStealth();
    return {{QStringLiteral("connecting"), connecting_},
            {QStringLiteral("error"), error_ ? QJsonValue(*error_) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("brightnessShown"), stealth ? 0 : rig_.getState().brightness},
            {QStringLiteral("brightnessLocked"), stealth}};
}

void RigControls::publish() {
    shown_ = toJson();
    changed_.notify();
}

void RigControls::publishIfChanged() {
    if (toJson() != shown_)
        publish();
}

void RigControls::showError(QString text) {
    // Replaces any pending clear, so each new error gets the full ERROR_SHOWN_MS; callers publish.
    cancelErrorTimer();
    error_ = std::move(text);
    errorTimer_ = scheduler_.callAfter(ERROR_SHOWN_MS, [this] {
        errorTimer_ = 0;
        clearError();
    });
}

void RigControls::cancelErrorTimer() {
    // std::exchange zeroes the member before the old id is cancelled.
    if (errorTimer_)
        scheduler_.cancel(std::exchange(errorTimer_, 0));
}

QCoro::Task<> RigControls::connect(QString deviceType) {
    // An empty type returns without touching state or publishing.
    if (deviceType.isEmpty())
        co_return;
    connecting_ = true;
    cancelErrorTimer();
    error_.reset();
    publish();
    std::optional<QString> failure;
    // A false result and any thrown exception both end as an error text; a std::exception supplies
    // its what() message.
    try {
        if (!co_await rig_.connect(deviceType))
            failure = CONNECT_FAILED;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = CONNECTION_FAILED;
    }
    if (failure)
        showError(*failure);
    connecting_ = false;
    publish();
}

void RigControls::clearError() {
    cancelErrorTimer();
    if (!error_)
        return;
    error_.reset();
    publish();
}

QCoro::Task<bool> RigControls::setTemperature(int tempF) {
    // Clamped to the profile limits before reaching the rig.
    co_return co_await rig_.setTemperature(std::clamp(tempF, profiles::TARGET_MIN_F, profiles::TARGET_MAX_F));
}

QCoro::Task<bool> RigControls::setBrightness(int percent) {
    if (advancedStealth())
        co_return false;
    co_return co_await rig_.setBrightness(percent);
}

QCoro::Task<bool> RigControls::pressFire() {
    if (rig_.getState().heating)
        return rig_.stopHeat();
    return advancedStealth() ? rig_.stealthFire() : rig_.startHeat();
}

bool RigControls::autoConnectEnabled() const {
    // Only the exact string "1" counts as on; a missing or other value is off.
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
    // When disconnected, the setting is applied by observe on the next connected=true patch.
    if (rig_.getState().connected)
        applyStealth();
    publishIfChanged();
}

void RigControls::observe(const RigStatePatch& patch) {
    // Zero is not remembered, so turning stealth off restores a visible brightness.
    if (patch.brightness && *patch.brightness > 0)
        lastBrightnessAboveZero_ = *patch.brightness;
    if (patch.brightness)
        publishIfChanged();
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
    // The stealth mode is pushed every time; brightness changes only when the setting differs from
    // what this connection applied.
    if (appliedStealth_ == setting)
        return;
    const bool appliedBefore = appliedStealth_.has_value();
    appliedStealth_ = setting;
    if (setting) {
        // For example, with 60 as the last nonzero brightness, stealth on sends 0 and stealth off
        // later sends 60.
        brightnessToRestore_ = lastBrightnessAboveZero_;
        spawn(rig_.setBrightness(0).then([](bool) {}), QStringLiteral("stealth brightness"));
    } else if (appliedBefore) {
        spawn(rig_.setBrightness(brightnessToRestore_).then([](bool) {}), QStringLiteral("restore brightness"));
    }
}

} // namespace vorpin::rig
