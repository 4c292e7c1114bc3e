#pragma once

#include "ble/BleTransport.h"
#include "rig/ReconnectLoop.h"
#include "rig/RigGatt.h"
#include "rig/RigPartHost.h"
#include "rig/RigState.h"
#include "runtime/Completion.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Scheduler.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vorpin::rig {

// How long `postConnectSyncing` stays true after an automatic connect.
inline constexpr qint64 POST_CONNECT_SYNCING_MS = 7000;
inline constexpr qint64 FIRMWARE_RETRY_MS = 2000;

// The rig controller's connection lifecycle: manual connects through the device chooser,
// automatic attempts to the stored rig and the reconnect loop that makes them, drops, the
// user disconnect, and the firmware read of each new link. The controller owns it and keeps
// the record and the linked rig's identifiers; this class decides when a rig is linked.
class RigConnection {
public:
    // What the lifecycle needs of the controller that owns it: the record, the linked rig's
    // identity and layout, its reports, the first frame of a link and the end of a hold.
    class Host : public RigPartHost {
    public:
        // Frames go to deviceId through the layout of deviceType from now on.
        virtual void linkDevice(const QString& deviceId, const QString& deviceType) = 0;
        virtual void unlinkDevice() = 0;
        // Starts a new link number and forgets what belonged to the previous link.
        virtual void resetLink(const std::optional<QString>& chooserName) = 0;
        virtual bool hasLinkedDevice() const = 0;
        virtual const std::optional<QString>& linkedDeviceId() const = 0;
        virtual const std::optional<QString>& linkedDeviceType() const = 0;
        virtual const GattLayout& gattLayout() const = 0;
        virtual void handleNotificationData(QByteArrayView bytes) = 0;
        // 0xB1, the first frame of every link.
        virtual QCoro::Task<bool> syncTime() = 0;
        // Hold belongs to the session, which ends with the link.
        virtual void endHold() = 0;

    protected:
        ~Host() = default;
    };

    RigConnection(Host& rig, Scheduler& scheduler, KeyValueStore& store, BleTransport& transport);
    ~RigConnection();
    RigConnection(const RigConnection&) = delete;
    RigConnection& operator=(const RigConnection&) = delete;

    QCoro::Task<bool> connect(QString deviceType);
    QCoro::Task<> disconnect();
    void setAutoConnectEnabled(bool enabled);
    void startBackgroundScan();
    QCoro::Task<> stopBackgroundScan();
    QCoro::Task<bool> tryAutoConnect();
    void handleDisconnect();
    QCoro::Task<> readFirmware();

    bool isAutoConnectEnabled() const { return autoConnectEnabled_; }
    bool isUserDisconnected() const { return userDisconnected_; }
    bool isConnecting() const { return manualConnects_ > 0; }
    const ReconnectLoop& reconnectLoop() const { return loop_; }
    // The chooser's name for the current link, if it gave one.
    const std::optional<QString>& chooserName() const { return chooserName_; }

private:
    // Shared with the drop callback of one link: it reports drops only while it holds the link.
    struct LinkHold {
        bool holds = false;
    };

    bool autoConnectBlocked() const; // setting off, user disconnect or manual connect
    bool mayAutoConnect() const;
    QCoro::Task<bool> connectThroughChooser(QString deviceType);
    QCoro::Task<bool> attemptStoredRig();
    QCoro::Task<> waitForAutoAttempt();
    QCoro::Task<bool> establishLink(QString deviceId, QString deviceType, std::optional<QString> chooserName,
                                    std::shared_ptr<LinkHold> hold, bool automatic);
    BleTransport::DropCallback dropCallbackFor(std::shared_ptr<LinkHold> hold);
    void undoLink(const QString& deviceId);
    void linkEnded();
    std::optional<QString> storedDeviceId() const;
    void publishLinked(const QString& deviceType);
    void startPostConnectTimer();
    void cancelPostConnectTimer();
    void forgetLink();
    void disconnectInBackground(const QString& deviceId);

    Host& rig_;
    Scheduler& scheduler_;
    KeyValueStore& store_;
    BleTransport& transport_;
    std::shared_ptr<LinkHold> linkHold_;
    std::optional<QString> chooserName_;
    Scheduler::TimerId postConnectTimer_ = 0;
    bool userDisconnected_ = false;
    bool autoConnectEnabled_ = false;
    bool autoAttemptRunning_ = false;
    int manualConnects_ = 0;           // manual connects in progress (the chooser open, or connecting)
    Completion<bool> autoAttemptDone_; // completed when the running automatic attempt ends
    ReconnectLoop loop_;
};

} // namespace vorpin::rig
