#pragma once

#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorpin::rig {

class RigFacade;

// Why a brightness is refused while the Advanced stealth setting holds it at 0 (automation and
// the page say the same).
inline const QString BRIGHTNESS_LOCKED = QStringLiteral("Brightness is locked while Advanced Stealth is on.");

// The screens' binding to the rig: the connect flow with its error texts (each shown for 7 s),
// the screens' own limits, and the Advanced stealth setting driving the controller's stealth
// mode (as an observer of the controller) and the brightness controls. Tells its change
// observers whenever what toJson shows changes.
class RigControls {
public:
    // How long a connect error stays before it clears itself.
    static constexpr qint64 ERROR_SHOWN_MS = 7000;

    static inline const QString STEALTH_KEY = QStringLiteral("switch2_stealth");
    static inline const QString AUTO_CONNECT_KEY = QStringLiteral("switch2_autoconnect");

    RigControls(RigFacade& rig, KeyValueStore& store, Scheduler& scheduler);
    ~RigControls();
    RigControls(const RigControls&) = delete;
    RigControls& operator=(const RigControls&) = delete;

    // Called after connecting or error changed.
    void addChangeObserver(std::function<void()> observer) { changed_.add(std::move(observer)); }

    // Manual connect; afterwards error holds the failure text, if any.
    QCoro::Task<> connect(QString deviceType);
    void clearError();
    QCoro::Task<bool> setTemperature(int tempF);
    // The brightness slider: refused (false, nothing sent) while Advanced stealth holds it at 0.
    QCoro::Task<bool> setBrightness(int percent);
    // The fire button: stops a heating rig (as the controller knows it, not the screens' copy),
    // else starts a session, in stealth when the Advanced stealth setting is on.
    QCoro::Task<bool> pressFire();

    RigFacade& rig() const { return rig_; }
    bool connecting() const { return connecting_; }
    const std::optional<QString>& error() const { return error_; }
    // {connecting, error, brightnessShown, brightnessLocked}: while Advanced stealth is on the
    // brightness controls show 0 and take nothing.
    QJsonObject toJson() const;

    // At start: hands the stored auto-connect setting to the controller and starts the
    // background scan when it is on.
    void applyAutoConnectSetting();
    bool autoConnectEnabled() const;
    bool advancedStealth() const;
    // Stores the Advanced stealth setting and applies it to a connected rig.
    void setAdvancedStealth(bool enabled);

private:
    // Every partial update the controller publishes passes here (stealth coupling).
    void observe(const RigStatePatch& patch);
    void publish();
    void publishIfChanged();
    void applyStealth();
    void showError(QString text);
    void cancelErrorTimer();

    RigFacade& rig_;
    KeyValueStore& store_;
    Scheduler& scheduler_;
    Scheduler::TimerId errorTimer_ = 0;
    Observers<> changed_;
    Observers<const RigStatePatch&>::Id observer_;
    bool connecting_ = false;
    std::optional<QString> error_;

    int lastBrightnessAboveZero_ = 100;
    int brightnessToRestore_ = 100;
    std::optional<bool> appliedStealth_; // on the current connection
    QJsonObject shown_;                  // what the change observers were last told
};

} // namespace vorpin::rig
