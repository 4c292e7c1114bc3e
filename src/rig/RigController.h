#pragma once

#include "ble/BleTransport.h"
#include "profiles/HeatModes.h"
#include "rig/EchoWindows.h"
#include "rig/HoldSequence.h"
#include "rig/ReportDecoder.h"
#include "rig/RigConnection.h"
#include "rig/RigDeviceSettings.h"
#include "rig/RigFrames.h"
#include "rig/RigGatt.h"
#include "rig/RigLimits.h"
#include "rig/RigState.h"
#include "rig/RigStorage.h"
#include "rig/WriteQueue.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vorpin::rig {

using profiles::MAX_HOLD_TIME_SECS;

// Per-profile values as the rig's own reports on this link stated them (the record may hold
// newer optimistic values); what a profile write checks against.
struct ReportedProfiles {
    ProfileValues temps;
    ProfileValues modes;
    ProfileValues holdTimes;
};

// Starts a frame-sending step nobody waits for; a false result is logged with `what`.
void sendInBackground(QCoro::Task<bool> step, QString what);

// The rig controller: one per process, on the GUI thread. It keeps the device state record,
// decodes the rig's reports into it, owns the write queue with its settings gate, and runs the
// profile and session operations. Its parts each see it through a narrow interface of their
// own: the connection lifecycle (RigConnection), hold during a session (HoldSequence) and the
// device settings with identity (RigDeviceSettings). Everything else reaches it through the
// RigFacade. All time goes through the scheduler, storage through the key-value store,
// Bluetooth through the transport; all three must outlive the controller.
//
// Operations update the record at once (optimistically) and answer true once their (last)
// frame was written; they never throw. Multi-frame operations stop when the link they started
// on is gone, so nothing of theirs reaches a later link.
//
// Its members are spread over files by subject: RigController.cpp (record, observers, link),
// RigControllerWrites.cpp (queue, settings gate, frames), RigControllerReports.cpp (report
// handling), RigControllerOperations.cpp (temperatures, profiles, modes, curves, hold time,
// heating session).
class RigController final : public QObject,
                            private RigConnection::Host,
                            private HoldSequence::Host,
                            private RigDeviceSettings::Host {
public:
    using StateCallback = std::function<void(const RigStatePatch& patch)>;
    using ObserverId = Observers<const RigStatePatch&>::Id;

    // Loads the stored per-profile maps into the record (not published).
    RigController(Scheduler& scheduler, KeyValueStore& store, BleTransport& transport, QObject* parent = nullptr);
    ~RigController() override;

    // --- The device state record
    // Installs the observer that setStateCallback manages; a later call replaces it.
    void setStateCallback(StateCallback callback);
    // Adds one more observer; each sees every update, in the order they were added.
    ObserverId addStateObserver(StateCallback callback);
    void removeStateObserver(ObserverId id);
    const RigState& getState() const override { return state_; }

    // --- Its parts
    // Manual and automatic connects, the reconnect loop, drops and the user disconnect.
    RigConnection& connection() { return connection_; }
    RigDeviceSettings& device() { return device_; }
    const RigDeviceSettings& device() const { return device_; }

    // --- Temperatures, profiles, heat modes, curves, hold time
    QCoro::Task<bool> setTemperature(int tempF);
    // False, changing nothing, for a profile outside 1-5.
    QCoro::Task<bool> setProfileTemperature(int profile, int tempF);
    QCoro::Task<bool> setProfile(int profile);
    QCoro::Task<bool> setHeatMode(int modeCode);
    QCoro::Task<bool> setProfileMode(int profile, int modeCode);
    // Points below 250 °F are dropped, then at most six kept. Result of the last of three frames.
    QCoro::Task<bool> setCustomCurve(Curve points);
    QCoro::Task<bool> setProfileCustomCurve(int profile, Curve points);
    // 0-90 s, for the given profile or the current one.
    QCoro::Task<bool> setHoldTime(int seconds, std::optional<int> profile = std::nullopt);

    // --- Heating session
    QCoro::Task<bool> startHeat();
    QCoro::Task<bool> stopHeat();
    // Ten more seconds; false, sending nothing, when the session allows no more.
    QCoro::Task<bool> addTime();
    QCoro::Task<bool> fire();
    QCoro::Task<bool> stealthFire();
    // While on, reported brightness is ignored; heating turns brightness to 100, its end to 0.
    void setStealthMode(bool enabled) { stealthMode_ = enabled; }
    // Quick adjust by 5 °F up (+1) or down (-1); false when refused.
    QCoro::Task<bool> nudgeTemp(int direction);
    // Enters or leaves hold while heating; finishes when its frame sequence has.
    QCoro::Task<> toggleHold() { return hold_.toggle(); }

    // --- Reports
    // Decodes one notification of the notify characteristic. Takes any bytes.
    void handleNotificationData(QByteArrayView bytes) override;
    const ReportedProfiles& reportedProfiles() const { return reported_; }

private:
    friend struct RigControllerTestAccess;

    // The record (shared by every part)
    void updateState(const RigStatePatch& patch) override;
    QObject* lifetime() override { return this; }
    Scheduler& scheduler() const override { return scheduler_; }

    // Frames and the write queue
    // Queues one frame for the linked rig: true once written; false without a linked rig
    // (nothing queued) or when the transport fails.
    QCoro::Task<bool> write(QByteArray frame) override;
    // The 0xB9 for the current record with the operation's heating flag, extension count and overrides.
    QByteArray buildB9(bool heat, std::optional<int> extensions, const SettingsOverrides& overrides = {}) const;
    // Waits for the settings gate, then writes buildB9(...) as it stands then; false when the gate gives up.
    QCoro::Task<bool> writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides) override;
    QCoro::Task<bool> writeB9(bool heat, std::optional<int> extensions) { return writeB9(heat, extensions, {}); }
    // True once this link's first status report has arrived: at once, or by polling every 50 ms
    // for up to timeoutMs. False when the time runs out or the link is reset meanwhile.
    QCoro::Task<bool> settingsReady(int timeoutMs = 3000);
    // 0xB3 for the given profile, else the current one (1 before the rig reported one).
    QCoro::Task<bool> writeTempPacket(int tempF, std::optional<int> profile) override;
    // 0xB5 for the given profile, else the current one; also starts the mode-change echo window.
    QCoro::Task<bool> writeModePacket(int modeCode, std::optional<int> profile) override;
    // 0xB1 with the local date and time.
    QCoro::Task<bool> syncTime() override;
    // Has the rig report its statistics again (another 0xB1); nothing without a linked rig.
    QCoro::Task<> requestStatsRefresh();
    void markSettingsChange() override;

    // The link (driven by the connection lifecycle)
    // Takes the GATT layout of the model (Switch 2 when none is given).
    void useDeviceType(const std::optional<QString>& deviceType);
    const GattLayout& gattLayout() const override { return layout_; }
    // Marks the rig as linked: frames go to deviceId through the layout of deviceType.
    void linkDevice(const QString& deviceId, const QString& deviceType) override;
    // Forgets the linked rig; the settings gate waits again for the next link's first status report.
    void unlinkDevice() override;
    bool hasLinkedDevice() const override { return deviceId_.has_value(); }
    // Starts a new link number and forgets what belonged to the previous link.
    void resetLink(const std::optional<QString>& chooserName) override;
    const std::optional<QString>& linkedDeviceId() const override { return deviceId_; }
    const std::optional<QString>& linkedDeviceType() const override { return deviceType_; }
    // Changes whenever a rig is linked or unlinked.
    quint64 linkNumber() const override { return linkEpoch_; }
    const std::optional<QString>& chooserName() const override { return connection_.chooserName(); }
    void endHold() override { hold_.endWithLink(); }

    // Reports and operations
    std::optional<WriteTarget> writeTarget() const;
    void storeDecodedMaps(const RigStatePatch& patch);
    void noteFacts(const ProfileFacts& facts);
    void afterStatusReport(bool startEdge, bool endEdge);
    void applyStealthBrightness(bool startEdge, bool endEdge);
    void scheduleStatsRefresh(bool startEdge, bool endEdge);
    QCoro::Task<bool> uploadCurve(int profile, Curve points, bool currentProfile);
    void publishSessionStart();

    Scheduler& scheduler_;
    KeyValueStore& store_;
    ProfileMapStorage profileMaps_{store_};
    BleTransport& transport_;
    WriteQueue queue_;
    RigState state_;
    StateCallback callback_; // setStateCallback's
    Observers<const RigStatePatch&> observers_;
    GattLayout layout_ = SWITCH2_LAYOUT;

    std::optional<QString> deviceId_;
    std::optional<QString> deviceType_;
    ReportedProfiles reported_;
    quint64 linkEpoch_ = 0; // changes whenever a rig is linked or unlinked
    bool settingsReceived_ = false;
    bool prevHeating_ = false; // survives reconnects
    bool stealthMode_ = false;
    HoldSequence hold_{static_cast<HoldSequence::Host&>(*this)};
    EchoStamps stamps_;
    Scheduler::TimerId statsRefreshTimer_ = 0;
    RigDeviceSettings device_{static_cast<RigDeviceSettings::Host&>(*this), store_};
    RigConnection connection_{static_cast<RigConnection::Host&>(*this), scheduler_, store_, transport_};
};

} // namespace vorpin::rig
