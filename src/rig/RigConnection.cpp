#include "rig/RigConnection.h"

#include "rig/RigEncoding.h"
#include "rig/RigGatt.h"
#include "rig/RigStorage.h"
#include "runtime/Spawn.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace vorpin::rig {
namespace {

void logConnectFailure(const QString& error) {
    qWarning().noquote() << "[BLE] connect failed:" << error;
}

} // namespace

RigConnection::RigConnection(Host& rig, Scheduler& scheduler, KeyValueStore& store, BleTransport& transport)
    : rig_(rig), scheduler_(scheduler), store_(store), transport_(transport),
      loop_(scheduler, transport,
            ReconnectLoop::Hooks{
                .mayRun = [this] { return mayAutoConnect(); },
                .storedDeviceId = [this] { return storedDeviceId(); },
                .attempt = [this] { return tryAutoConnect(); },
            }) {}

RigConnection::~RigConnection() {
    if (linkHold_)
        linkHold_->holds = false;
    cancelPostConnectTimer();
}

// ---- Manual connect --------------------------------------------------------------------------

QCoro::Task<bool> RigConnection::connect(QString deviceType) {
    ++manualConnects_;
    QPointer<QObject> self(rig_.lifetime());
    co_await loop_.stop(); // the chooser scans by itself
    bool linked = false;
    try {
        if (self)
            linked = co_await connectThroughChooser(normalizeDeviceType(deviceType));
    } catch (const std::exception& e) {
        logConnectFailure(QString::fromUtf8(e.what())); // the flags below must still be restored
    }
    if (!self)
        co_return false;
    --manualConnects_;
    if (!rig_.hasLinkedDevice())
        loop_.start();
    co_return linked;
}

QCoro::Task<bool> RigConnection::connectThroughChooser(QString deviceType) {
    QPointer<QObject> self(rig_.lifetime());
    BleTransport& transport = transport_;
    // The controller's own identifiers change only when the rig is linked, so a rig linked now
    // keeps getting its frames through the right characteristic.
    const GattLayout layout = layoutFor(deviceType);
    const Status ready = co_await transport.initialize();
    if (!self)
        co_return false;
    if (!ready) {
        logConnectFailure(ready.error());
        co_return false;
    }
    const QStringList filter{layout.scanService};
    const Result<BleDevice> chosen = co_await transport.requestDevice(filter, CHOOSER_OPTIONAL_SERVICES);
    if (!self)
        co_return false;
    if (!chosen) {
        logConnectFailure(chosen.error());
        co_return false;
    }
    const QString deviceId = chosen.value().deviceId;
    const QString name = chosen.value().name.trimmed();
    const std::optional<QString> chooserName = name.isEmpty() ? std::nullopt : std::optional(name);
    if (chooserName)
        store_.set(deviceNameKey(deviceType), *chooserName);

    // An automatic attempt still under way would otherwise race this connect for the same rig.
    co_await waitForAutoAttempt();
    if (!self)
        co_return false;
    const auto hold = std::make_shared<LinkHold>();
    const Status connected = co_await transport.connect(deviceId, dropCallbackFor(hold), std::nullopt);
    if (!self)
        co_return false;
    if (!connected) {
        logConnectFailure(connected.error());
        disconnectInBackground(deviceId);
        co_return false;
    }
    if (!co_await establishLink(deviceId, deviceType, chooserName, hold, false))
        co_return false;
    if (self) {
        store_.set(DEVICE_ID_KEY, deviceId);
        store_.set(DEVICE_TYPE_KEY, deviceType);
    }
    co_return true;
}

QCoro::Task<> RigConnection::waitForAutoAttempt() {
    if (autoAttemptRunning_) {
        const Completion<bool> done = autoAttemptDone_;
        co_await done;
    }
}

// ---- The link ---------------------------------------------------------------------------------

BleTransport::DropCallback RigConnection::dropCallbackFor(std::shared_ptr<LinkHold> hold) {
    return [self = QPointer<QObject>(rig_.lifetime()), this, hold](const QString&) {
        if (self && hold->holds)
            handleDisconnect(); // the controller still there: so is its connection
    };
}

// The transport has connected deviceId: make it the linked rig. False when subscribing fails
// (the link is undone) or the link was lost meanwhile (whoever ended it has cleaned up).
QCoro::Task<bool> RigConnection::establishLink(QString deviceId, QString deviceType, std::optional<QString> chooserName,
                                               std::shared_ptr<LinkHold> hold, bool automatic) {
    QPointer<QObject> self(rig_.lifetime());
    BleTransport& transport = transport_;
    if (linkHold_)
        linkHold_->holds = false; // a rig linked before this one no longer reports drops
    rig_.linkDevice(deviceId, deviceType);
    linkHold_ = hold;
    hold->holds = true;
    chooserName_ = chooserName;
    Host& rig = rig_;
    const BleTransport::NotifyHandler onReport = [self, &rig, hold](const QByteArray& report) {
        if (self && hold->holds)
            rig.handleNotificationData(report);
    };
    const Status subscribed = co_await transport.startNotifications(deviceId, rig_.gattLayout().rigService,
                                                                    rig_.gattLayout().notifyChar, onReport);
    if (!self || !hold->holds)
        co_return false;
    if (!subscribed) {
        logConnectFailure(subscribed.error());
        undoLink(deviceId);
        co_return false;
    }
    spawn(loop_.stop(), QStringLiteral("stop reconnect loop")); // also when linked by an attempt from elsewhere
    rig_.resetLink(chooserName);
    spawn(readFirmware(), QStringLiteral("firmware read"));
    if (!automatic)
        userDisconnected_ = false;
    publishLinked(rig_.linkedDeviceType().value_or(SWITCH2));
    if (automatic)
        startPostConnectTimer();
    co_await rig_.syncTime(); // its result does not decide the connect
    co_return static_cast<bool>(self);
}

void RigConnection::undoLink(const QString& deviceId) {
    linkEnded();
    disconnectInBackground(deviceId);
}

// However a link ended (a drop, the user, a failed subscribe), the record shows the same: no
// rig, no session, no post-connect syncing; nothing of the old link (its drop callback, its
// timer, its hold) stays live.
void RigConnection::linkEnded() {
    forgetLink();
    cancelPostConnectTimer();
    rig_.endHold(); // hold belongs to the session, which ends with the link
    RigStatePatch patch;
    patch.connected = false;
    patch.heating = false;
    patch.deviceType.emplace();
    patch.postConnectSyncing = false;
    rig_.updateState(patch);
    rig_.resetLink(std::nullopt);
}

void RigConnection::publishLinked(const QString& deviceType) {
    RigStatePatch patch;
    patch.connected = true;
    patch.deviceType = deviceType;
    patch.a3ReceivedCount = 0;
    patch.a9ReceivedCount = 0;
    rig_.updateState(patch);
}

void RigConnection::forgetLink() {
    if (linkHold_)
        std::exchange(linkHold_, nullptr)->holds = false;
    rig_.unlinkDevice();
    chooserName_.reset();
}

void RigConnection::startPostConnectTimer() {
    cancelPostConnectTimer();
    RigStatePatch syncing;
    syncing.postConnectSyncing = true;
    rig_.updateState(syncing);
    postConnectTimer_ = scheduler_.callAfter(POST_CONNECT_SYNCING_MS, [this] {
        postConnectTimer_ = 0;
        RigStatePatch done;
        done.postConnectSyncing = false;
        rig_.updateState(done);
    });
}

void RigConnection::cancelPostConnectTimer() {
    if (postConnectTimer_)
        scheduler_.cancel(std::exchange(postConnectTimer_, 0));
}

void RigConnection::disconnectInBackground(const QString& deviceId) {
    spawn(transport_.disconnect(deviceId), QStringLiteral("disconnect"));
}

// ---- Drops and the user disconnect --------------------------------------------------------------

void RigConnection::handleDisconnect() {
    if (userDisconnected_)
        return;
    linkEnded();
    loop_.noteDrop();
    loop_.start(); // waits out the quiet time first
}

QCoro::Task<> RigConnection::disconnect() {
    userDisconnected_ = true;
    QPointer<QObject> self(rig_.lifetime());
    BleTransport& transport = transport_;
    co_await loop_.stop();
    if (!self)
        co_return;
    const quint64 link = rig_.linkNumber();
    if (const std::optional<QString> deviceId = rig_.linkedDeviceId()) {
        const GattLayout layout = rig_.gattLayout();
        co_await transport.stopNotifications(*deviceId, layout.rigService, layout.notifyChar);
        co_await transport.disconnect(*deviceId);
        if (!self)
            co_return;
    }
    if (rig_.linkNumber() != link && rig_.hasLinkedDevice())
        co_return; // a manual connect linked a rig meanwhile; it stays
    linkEnded();
}

// ---- Reconnect loop and automatic attempts --------------------------------------------------------

std::optional<QString> RigConnection::storedDeviceId() const {
    std::optional<QString> id = store_.get(DEVICE_ID_KEY);
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

bool RigConnection::autoConnectBlocked() const {
    return !autoConnectEnabled_ || userDisconnected_ || manualConnects_ > 0;
}

bool RigConnection::mayAutoConnect() const {
    return !autoConnectBlocked() && !rig_.hasLinkedDevice() && storedDeviceId();
}

void RigConnection::setAutoConnectEnabled(bool enabled) {
    autoConnectEnabled_ = enabled;
    if (enabled)
        loop_.start();
    else
        spawn(loop_.stop(), QStringLiteral("stop reconnect loop"));
}

void RigConnection::startBackgroundScan() {
    loop_.start();
}

QCoro::Task<> RigConnection::stopBackgroundScan() {
    return loop_.stop();
}

QCoro::Task<bool> RigConnection::tryAutoConnect() {
    if (autoAttemptRunning_)
        co_return false;
    autoAttemptRunning_ = true;
    const Completion<bool> done;
    autoAttemptDone_ = done;
    QPointer<QObject> self(rig_.lifetime());
    bool linked = false;
    try {
        linked = co_await attemptStoredRig();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[BLE] automatic connect failed:" << e.what();
    }
    if (self)
        autoAttemptRunning_ = false;
    done.complete(linked);
    co_return linked;
}

QCoro::Task<bool> RigConnection::attemptStoredRig() {
    const std::optional<QString> deviceId = storedDeviceId();
    // What would make the attempt let go of its link anyway is checked before connecting too,
    // so a blocked attempt causes no radio traffic (and cannot disturb a manual connect).
    if (!deviceId || rig_.hasLinkedDevice() || autoConnectBlocked())
        co_return false;
    const QString deviceType = normalizeDeviceType(store_.value(DEVICE_TYPE_KEY, SWITCH2));
    QPointer<QObject> self(rig_.lifetime());
    BleTransport& transport = transport_;
    if (!co_await transport.initialize() || !self)
        co_return false;
    const auto hold = std::make_shared<LinkHold>();
    Status connected = co_await transport.connect(*deviceId, dropCallbackFor(hold), AUTO_CONNECT_TIMEOUT_MS);
    if (!self)
        co_return false;
    if (!connected) {
        const QStringList ids{*deviceId};
        const QList<BleDevice> known = co_await transport.getDevices(ids);
        if (!self || known.isEmpty())
            co_return false;
        connected = co_await transport.connect(*deviceId, dropCallbackFor(hold), AUTO_CONNECT_TIMEOUT_MS);
        if (!self || !connected)
            co_return false;
    }
    if (autoConnectBlocked() || rig_.hasLinkedDevice()) {
        if (rig_.linkedDeviceId() != deviceId)
            co_await transport.disconnect(*deviceId); // before a manual connect may pick this rig
        co_return false;
    }
    co_return co_await establishLink(*deviceId, deviceType, std::nullopt, hold, true);
}

// ---- Firmware ----------------------------------------------------------------------------------

QCoro::Task<> RigConnection::readFirmware() {
    const int link = rig_.getState().connectionId;
    const std::optional<QString> deviceId = rig_.linkedDeviceId();
    if (!deviceId)
        co_return;
    QPointer<QObject> self(rig_.lifetime());
    Host& rig = rig_;
    BleTransport& transport = transport_;
    Scheduler& clock = scheduler_;
    for (int attempt = 0;; ++attempt) {
        const Result<QByteArray> text = co_await transport.read(*deviceId, DEVICE_INFO_SERVICE, FIRMWARE_CHAR);
        if (!self)
            co_return;
        if (text) {
            if (rig.getState().connectionId == link) {
                const QString firmware = cleanRigText(text.value());
                RigStatePatch patch;
                patch.linkFirmware = firmware.isEmpty() ? Nullable<QString>() : Nullable<QString>(firmware);
                rig.updateState(patch);
            }
            co_return;
        }
        if (attempt > 0 || rig.getState().connectionId != link) {
            qWarning().noquote() << "[BLE] could not read firmware version" << text.error();
            co_return;
        }
        co_await clock.sleep(FIRMWARE_RETRY_MS);
        if (!self || rig.getState().connectionId != link)
            co_return; // a later link reads its own
    }
}

} // namespace vorpin::rig
