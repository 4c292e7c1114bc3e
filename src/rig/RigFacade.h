#pragma once

#include "rig/RigController.h"
#include "runtime/Completion.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace vorpin::rig {

// The one way into the rig controller for the screens' binding, the page's rig commands,
// automation and social code. It starts without a controller: until attach() hands it the
// desktop one, every send answers false, the record reads as the initial state, and connect /
// tryAutoConnect wait. The last observer and auto-connect flag given before then are applied
// to the controller when it arrives.
class RigFacade {
public:
    using StateCallback = RigController::StateCallback;
    using ObserverId = RigController::ObserverId;

    RigFacade() = default;
    RigFacade(const RigFacade&) = delete;
    RigFacade& operator=(const RigFacade&) = delete;

    // Makes controller current (it must outlive the facade) and applies the remembered
    // observer and flag; releases the connects waiting for it.
    void attach(RigController& controller);

    // --- Connection lifecycle
    QCoro::Task<bool> tryAutoConnect();
    QCoro::Task<bool> connect(QString deviceType);
    QCoro::Task<> disconnect();
    void setAutoConnectEnabled(bool enabled);
    void startBackgroundScan();
    QCoro::Task<> stopBackgroundScan();
    static constexpr bool isSupported() { return true; } // always inside the desktop host
    static constexpr bool hasPermissionsBackend() { return RigController::hasPermissionsBackend(); }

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
    // they were added, also those added before the controller arrived.
    ObserverId addStateObserver(StateCallback callback);
    void removeStateObserver(ObserverId id);

private:
    QCoro::Task<RigController*> controllerReady();

    RigController* controller_ = nullptr;
    std::optional<StateCallback> observer_;
    Observers<const RigStatePatch&> observers_;
    std::optional<bool> autoConnect_;
    std::vector<Completion<bool>> waiting_;
};

} // namespace vorpin::rig
