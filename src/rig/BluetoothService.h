#pragma once

#include "ble/BleTransport.h"
#include "profiles/HeatModes.h"
#include "rig/EchoWindows.h"
#include "rig/RigFrames.h"
#include "rig/RigGatt.h"
#include "rig/RigState.h"
#include "rig/RigStorage.h"
#include "rig/WriteQueue.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vorpin::rig {

// The rig controller: one per process, on the GUI thread. It keeps the device state record,
// decodes the rig's reports into it, and sends command frames through its write queue. All time
// goes through the scheduler, storage through the key-value store, Bluetooth through the
// transport; all three must outlive the controller.
//
// Its members are spread over files by subject: BluetoothService.cpp (record, observer, link),
// BluetoothServiceWrites.cpp (queue, settings gate, frames), BluetoothServiceReports.cpp
// (report handling), BluetoothServiceHold.cpp (hold state), BluetoothServiceSettings.cpp
// (device setting operations).
class BluetoothService final : public QObject {
public:
    using StateCallback = std::function<void(const RigStatePatch& patch)>;

    BluetoothService(Scheduler& scheduler, KeyValueStore& store, BleTransport& transport, QObject* parent = nullptr);
    ~BluetoothService() override;

    // --- The device state record
    // Installs the single observer; a later call replaces it.
    void setStateCallback(StateCallback callback);
    // Merges the fields of patch into the record, then calls the observer once with that same
    // partial record (never the whole record).
    void updateState(const RigStatePatch& patch);
    const RigState& getState() const { return state_; }

    // --- Reports
    // Decodes one notification of the notify characteristic. Takes any bytes.
    void handleNotificationData(QByteArrayView bytes);
    // Serial number the rig reported on this link.
    std::optional<QString> getDeviceSerial() const { return serial_; }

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
    // 0xB5 for the current profile; also starts the mode-change echo window.
    QCoro::Task<bool> writeModePacket(int modeCode);
    // 0xB1 with the local date and time.
    QCoro::Task<bool> syncTime();
    // Has the rig report its statistics again (another 0xB1); nothing without a linked rig.
    QCoro::Task<> requestStatsRefresh();

    // --- Device settings
    // Stamps the settings echo window, publishes the brightness and sends a 0xB9.
    QCoro::Task<bool> setBrightness(int percent);
    // While on, reported brightness is ignored; heating turns brightness to 100, its end to 0.
    void setStealthMode(bool enabled) { stealthMode_ = enabled; }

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

private:
    friend struct BluetoothServiceTestAccess; // lets tests stand in for operations not built here

    struct HoldState {
        Stamp enteredAt;
        int preHoldMode = profiles::kModeDescent;
        int preHoldTemp = 480;
    };

    std::optional<WriteTarget> writeTarget() const;
    // Starts a frame-sending step nobody waits for; a false result is logged with `what`.
    static void sendInBackground(QCoro::Task<bool> step, QString what);
    void storeDecodedMaps(const RigStatePatch& patch);
    void afterStatusReport(bool startEdge, bool endEdge);
    void applyStealthBrightness(bool startEdge, bool endEdge);
    void scheduleStatsRefresh(bool startEdge, bool endEdge);
    QCoro::Task<bool> applyDeviceSetting(RigStatePatch patch);
    void enterHoldState(int measuredTemp);
    void leaveHoldState();
    void endHoldAfterSession();

    Scheduler& scheduler_;
    KeyValueStore& store_;
    ProfileMapStorage profileMaps_{store_};
    BleTransport& transport_;
    WriteQueue queue_;
    RigState state_;
    StateCallback observer_;
    GattLayout layout_ = kSwitch2Layout;

    std::optional<QString> deviceId_;
    std::optional<QString> deviceType_;
    std::optional<QString> serial_;
    bool settingsReceived_ = false;
    bool prevHeating_ = false; // survives reconnects
    bool stealthMode_ = false;
    HoldState hold_;
    EchoStamps stamps_;
    Scheduler::TimerId statsRefreshTimer_ = 0;
};

} // namespace vorpin::rig
