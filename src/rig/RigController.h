#pragma once

#include "ble/BleTransport.h"
#include "profiles/HeatModes.h"
#include "rig/EchoWindows.h"
#include "rig/HoldSequence.h"
#include "rig/ReportDecoder.h"
#include "rig/RigConnection.h"
#include "rig/RigFrames.h"
#include "rig/RigGatt.h"
#include "rig/RigState.h"
#include "rig/RigStorage.h"
#include "rig/WriteQueue.h"
#include "runtime/Completion.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::rig {

// Between the frames of a curve upload and of a name write.
inline constexpr qint64 FRAME_SPACING_MS = 100;
// The hold sequence: after its first settings frame, then after the mode and the target frames.
inline constexpr qint64 HOLD_SETTLE_MS = 500;
inline constexpr qint64 HOLD_STEP_MS = 200;
inline constexpr int MAX_HOLD_TIME_SECS = 90;
inline constexpr int SESSION_CEILING_SECS = 90;
inline constexpr int EXTENSION_SECS = 10;
inline constexpr int NUDGE_STEP_F = 5;

// Per-profile values as the rig's own reports on this link stated them (the record may hold
// newer optimistic values); what a profile write checks against.
struct ReportedProfiles {
    ProfileValues temps;
    ProfileValues modes;
    ProfileValues holdTimes;
};

// The rig controller: one per process, on the GUI thread. It keeps the device state record,
// decodes the rig's reports into it, connects and reconnects the rig, and runs every rig
// operation. All time goes through the scheduler, storage through the key-value store,
// Bluetooth through the transport; all three must outlive the controller.
//
// Operations update the record at once (optimistically) and answer true once their (last)
// frame was written; they never throw. Multi-frame operations stop when the link they started
// on is gone, so nothing of theirs reaches a later link.
//
// Its members are spread over files by subject: RigController.cpp (record, observers, link),
// RigControllerWrites.cpp (queue, settings gate, frames), RigControllerReports.cpp (report
// handling), RigControllerOperations.cpp (temperatures, profiles, modes, curves, hold time,
// heating session), RigControllerSettings.cpp (device settings and cleaning),
// RigControllerIdentity.cpp (name and serial). The connection lifecycle is RigConnection's,
// hold during a session HoldSequence's.
class RigController final : public QObject {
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
    // Merges the fields of patch into the record, then calls every observer once with that
    // same partial record (never the whole record).
    void updateState(const RigStatePatch& patch);
    const RigState& getState() const { return state_; }

    // --- Connection lifecycle
    // Manual connect through the transport's device chooser ("switch2" or "switchgo"). True when
    // the rig is linked; the reconnect loop starts again afterwards when it may.
    QCoro::Task<bool> connect(QString deviceType) { return connection_.connect(std::move(deviceType)); }
    // User disconnect: blocks every automatic reconnection until the next manual connect.
    QCoro::Task<> disconnect() { return connection_.disconnect(); }
    void setAutoConnectEnabled(bool enabled) { connection_.setAutoConnectEnabled(enabled); }
    // Start or stop the reconnect loop without changing the setting.
    void startBackgroundScan() { connection_.startBackgroundScan(); }
    QCoro::Task<> stopBackgroundScan() { return connection_.stopBackgroundScan(); }
    // One automatic attempt to the stored rig now; false at once while another one runs.
    QCoro::Task<bool> tryAutoConnect() { return connection_.tryAutoConnect(); }
    // The transport's drop callback for the linked rig.
    void handleDisconnect() { connection_.handleDisconnect(); }
    static constexpr bool isSupported() { return true; }
    static constexpr bool hasPermissionsBackend() { return true; }

    bool isAutoConnectEnabled() const { return connection_.isAutoConnectEnabled(); }
    bool isUserDisconnected() const { return connection_.isUserDisconnected(); }
    bool isConnecting() const { return connection_.isConnecting(); }
    const ReconnectLoop& reconnectLoop() const { return connection_.reconnectLoop(); }
    RigConnection& connection() { return connection_; }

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
    bool isStealthMode() const { return stealthMode_; }
    // Quick adjust by 5 °F up (+1) or down (-1); false when refused.
    QCoro::Task<bool> nudgeTemp(int direction);
    // Enters or leaves hold while heating; finishes when its frame sequence has.
    QCoro::Task<> toggleHold() { return hold_.toggle(); }
    HoldSequence& hold() { return hold_; }

    // --- Device settings and cleaning
    QCoro::Task<bool> setHaptic(bool enabled);
    QCoro::Task<bool> setBrightness(int percent);
    QCoro::Task<bool> setLightMode(int mode);
    QCoro::Task<bool> setAutoShutOff(int minutes);
    // "F" or "C"; false, changing nothing, on firmware that has no display unit setting.
    QCoro::Task<bool> setRigUnit(QString unit);
    QCoro::Task<bool> startClean();
    QCoro::Task<bool> stopClean();

    // --- Identity
    // The chooser's name for this link (and stored), else the stored name of this model.
    std::optional<QString> getDeviceName();
    // Writes the first 29 characters in two frames and stores them; result of the second frame.
    QCoro::Task<bool> setDeviceName(QString name);
    // Serial number the rig reported on this link.
    std::optional<QString> getDeviceSerial() const { return serial_; }

    // --- Reports
    // Decodes one notification of the notify characteristic. Takes any bytes.
    void handleNotificationData(QByteArrayView bytes);
    const ReportedProfiles& reportedProfiles() const { return reported_; }

    // --- Frames and the write queue
    // Queues one frame for the linked rig: true once written; false without a linked rig
    // (nothing queued) or when the transport fails.
    QCoro::Task<bool> write(QByteArray frame);
    // The 0xB9 for the current record with the operation's heating flag, extension count and overrides.
    QByteArray buildB9(bool heat, std::optional<int> extensions, const SettingsOverrides& overrides = {}) const;
    // Waits for the settings gate, then writes buildB9(...) as it stands then; false when the gate gives up.
    QCoro::Task<bool> writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides = {});
    // True once this link's first status report has arrived: at once, or by polling every 50 ms
    // for up to timeoutMs. False when the time runs out or the link is reset meanwhile.
    QCoro::Task<bool> settingsReady(int timeoutMs = 3000);
    // 0xB3 for the given profile, else the current one (1 before the rig reported one).
    QCoro::Task<bool> writeTempPacket(int tempF, std::optional<int> profile = std::nullopt);
    // 0xB5 for the given profile, else the current one; also starts the mode-change echo window.
    QCoro::Task<bool> writeModePacket(int modeCode, std::optional<int> profile = std::nullopt);
    // 0xB1 with the local date and time.
    QCoro::Task<bool> syncTime();
    // Has the rig report its statistics again (another 0xB1); nothing without a linked rig.
    QCoro::Task<> requestStatsRefresh();

    // --- Link (driven by the connection lifecycle)
    // Takes the GATT layout of the model (Switch 2 when none is given).
    void useDeviceType(const std::optional<QString>& deviceType);
    const GattLayout& gattLayout() const { return layout_; }
    // Marks the rig as linked: frames go to deviceId through the layout of deviceType.
    void linkDevice(const QString& deviceId, const QString& deviceType);
    // Forgets the linked rig; the settings gate waits again for the next link's first status report.
    void unlinkDevice();
    bool hasLinkedDevice() const { return deviceId_.has_value(); }
    // Starts a new link number and forgets what belonged to the previous link.
    void resetLink(const std::optional<QString>& chooserName = std::nullopt);
    const std::optional<QString>& linkedDeviceId() const { return deviceId_; }
    const std::optional<QString>& linkedDeviceType() const { return deviceType_; }
    // Changes whenever a rig is linked or unlinked.
    quint64 linkNumber() const { return linkEpoch_; }

    // What a multi-frame operation started under; it stops once that link or hold phase is over.
    struct Sequence {
        quint64 link;
        quint64 hold;
    };
    Sequence sequence() const { return {linkEpoch_, hold_.generation()}; }
    bool stillCurrent(const Sequence& s) const { return s.link == linkEpoch_ && s.hold == hold_.generation(); }

    Scheduler& scheduler() const { return scheduler_; }
    // Starts a frame-sending step nobody waits for; a false result is logged with `what`.
    static void sendInBackground(QCoro::Task<bool> step, QString what);

private:
    friend struct RigControllerTestAccess;

    // Writes, reports, operations
    std::optional<WriteTarget> writeTarget() const;
    void loadStoredMaps();
    void storeDecodedMaps(const RigStatePatch& patch);
    void noteFacts(const ProfileFacts& facts);
    void afterStatusReport(bool startEdge, bool endEdge);
    void applyStealthBrightness(bool startEdge, bool endEdge);
    void scheduleStatsRefresh(bool startEdge, bool endEdge);
    QCoro::Task<bool> applyDeviceSetting(RigStatePatch patch);
    QCoro::Task<bool> uploadCurve(int profile, Curve points, bool currentProfile);
    void publishSessionStart();
    QString storedNameKey() const;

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
    std::optional<QString> serial_;
    ReportedProfiles reported_;
    quint64 linkEpoch_ = 0; // changes whenever a rig is linked or unlinked
    bool settingsReceived_ = false;
    bool prevHeating_ = false; // survives reconnects
    bool stealthMode_ = false;
    HoldSequence hold_{*this};
    EchoStamps stamps_;
    Scheduler::TimerId statsRefreshTimer_ = 0;
    RigConnection connection_{*this, scheduler_, store_, transport_};
};

} // namespace vorpin::rig
