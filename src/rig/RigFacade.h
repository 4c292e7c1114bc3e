#pragma once

#include "rig/RigController.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vorpin::rig {

// The one public face of the rig: the screens' binding, the page's rig commands, automation
// and social code reach the controller and its parts (connection lifecycle, device settings)
// only through here. The desktop controller exists before anything that uses the facade, so
// there is nothing to wait for.
class RigFacade {
public:
    using StateCallback = RigController::StateCallback;
    using ObserverId = RigController::ObserverId;

    // controller must outlive the facade.
    explicit RigFacade(RigController& controller) : rig_(controller) {}
    RigFacade(const RigFacade&) = delete;
    RigFacade& operator=(const RigFacade&) = delete;

    // --- Connection lifecycle
    QCoro::Task<bool> tryAutoConnect();
    QCoro::Task<bool> connect(QString deviceType);
    QCoro::Task<> disconnect();
    void setAutoConnectEnabled(bool enabled);
    void startBackgroundScan();
    QCoro::Task<> stopBackgroundScan();
    static constexpr bool isSupported() { return true; } // always inside the desktop host
    static constexpr bool hasPermissionsBackend() { return true; }

    // --- Temperatures, profiles, modes, curves, hold time
    QCoro::Task<bool> setTemperature(int tempF);
    QCoro::Task<bool> setProfileTemperature(int profile, int tempF);
    QCoro::Task<bool> setProfile(int profile);
    QCoro::Task<bool> setHeatMode(int modeCode);
    QCoro::Task<bool> setProfileMode(int profile, int modeCode);
    QCoro::Task<bool> setCustomCurve(Curve points);
    QCoro::Task<bool> setProfileCustomCurve(int profile, Curve points);
    QCoro::Task<bool> setHoldTime(int seconds, std::optional<int> profile = std::nullopt);

    // --- Heating session
    QCoro::Task<bool> startHeat();
    QCoro::Task<bool> stopHeat();
    QCoro::Task<bool> addTime();
    QCoro::Task<bool> fire();
    QCoro::Task<bool> stealthFire();
    void setStealthMode(bool enabled);
    QCoro::Task<bool> nudgeTemp(int direction);
    QCoro::Task<> toggleHold();

    // --- Device settings, cleaning, identity
    QCoro::Task<bool> setHaptic(bool enabled);
    QCoro::Task<bool> setBrightness(int percent);
    QCoro::Task<bool> setLightMode(int mode);
    QCoro::Task<bool> setAutoShutOff(int minutes);
    QCoro::Task<bool> setRigUnit(QString unit);
    QCoro::Task<bool> startClean();
    QCoro::Task<bool> stopClean();
    std::optional<QString> getDeviceName();
    std::optional<QString> getDeviceSerial() const;
    QCoro::Task<bool> setDeviceName(QString name);

    // --- The device state record
    const RigState& getState() const;
    void setStateCallback(StateCallback callback);
    // Any number of observers besides that one: each sees every partial update, in the order
    // they were added.
    ObserverId addStateObserver(StateCallback callback);
    void removeStateObserver(ObserverId id);

private:
    RigController& rig_;
};

} // namespace vorpin::rig
