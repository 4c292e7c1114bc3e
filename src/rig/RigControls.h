#pragma once

#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Observers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorpin::rig {

class RigFacade;

// The screens' binding to the rig: the connect flow with its error texts, the screens' own
// limits, and the Advanced stealth setting driving the controller's stealth mode (as an
// observer of the controller). Tells its change observers whenever connecting or error changes.
class RigControls {
public:
    static constexpr int MIN_SCREEN_TEMP_F = 300;
    static constexpr int MAX_SCREEN_TEMP_F = 650;
    static inline const QString STEALTH_KEY = QStringLiteral("switch2_stealth");
    static inline const QString AUTO_CONNECT_KEY = QStringLiteral("switch2_autoconnect");

    RigControls(RigFacade& rig, KeyValueStore& store);
    ~RigControls();
    RigControls(const RigControls&) = delete;
    RigControls& operator=(const RigControls&) = delete;

    // Called after connecting or error changed.
    void addChangeObserver(std::function<void()> observer) { changed_.add(std::move(observer)); }

    // Manual connect; afterwards error holds the failure text, if any.
    QCoro::Task<> connect(QString deviceType);
    void clearError();
    QCoro::Task<bool> setTemperature(int tempF);
    // The fire button: stops a heating rig (as the controller knows it, not the screens' copy),
    // else starts a session, in stealth when the Advanced stealth setting is on.
    QCoro::Task<bool> pressFire();

    RigFacade& rig() const { return rig_; }
    bool connecting() const { return connecting_; }
    const std::optional<QString>& error() const { return error_; }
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
    void applyStealth();

    RigFacade& rig_;
    KeyValueStore& store_;
    Observers<> changed_;
    Observers<const RigStatePatch&>::Id observer_;
    bool connecting_ = false;
    std::optional<QString> error_;

    int lastBrightnessAboveZero_ = 100;
    int brightnessToRestore_ = 100;
    std::optional<bool> appliedStealth_; // on the current connection
};

} // namespace vorpin::rig
