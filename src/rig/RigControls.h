#pragma once

#include "bridge/EventSink.h"
#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorpin::rig {

class RigFacade;

// The screens' binding to the rig: the connect flow with its error texts, the screens' own
// limits, and the Advanced stealth setting driving the controller's stealth mode. Publishes
// {connecting, error} to the page as "rig:controls" whenever either changes.
class RigControls {
public:
    static constexpr int kMinScreenTempF = 300;
    static constexpr int kMaxScreenTempF = 650;
    static inline const QString kStealthKey = QStringLiteral("switch2_stealth");
    static inline const QString kAutoConnectKey = QStringLiteral("switch2_autoconnect");

    RigControls(RigFacade& rig, KeyValueStore& store, EventSink events);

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
    // Every partial update the controller publishes passes here (stealth coupling).
    void observe(const RigStatePatch& patch);

private:
    void publish();
    void applyStealth();

    RigFacade& rig_;
    KeyValueStore& store_;
    EventSink events_;
    bool connecting_ = false;
    std::optional<QString> error_;

    int lastBrightnessAboveZero_ = 100;
    int brightnessToRestore_ = 100;
    std::optional<bool> appliedStealth_; // on the current connection
};

} // namespace vorpin::rig
