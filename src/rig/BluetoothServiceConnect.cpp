/*
 * Brings a rig from the chooser or from the stored device to a linked, subscribed state, and takes
 * it down again on a drop or a user disconnect. Manual connect and the reconnect loop's attempts
 * share one path, establishLink, and keep out of each other through manualConnects_,
 * userDisconnected_ and autoAttemptRunning_ with its completion. Each link gets its own shared
 * LinkHold; transport callbacks act only while that hold still holds, so a replaced or ended link
 * stops reaching the controller. Every coroutine checks a QPointer after each await, since the
 * controller can be destroyed while suspended.
 */
#include "rig/BluetoothService.h"

#include "rig/RigEncoding.h"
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

// ---- Manual connect --------------------------------------------------------------------------

QCoro::Task<bool> BluetoothService::connect(QString deviceType) {
    // Raising the count first makes autoConnectBlocked true for the whole connect, so the loop and
    // any attempt that resumes meanwhile leave the rig alone.
    ++manualConnects_;
    QPointer<BluetoothService> self(this);
    co_await loop_.stop(); // the chooser scans by itself
    bool linked = false;
    try {
        if (self)
            linked = co_await connectThroughChooser(normalizeDeviceType(deviceType));
    } catch (const std::exception& e) {
        logConnectFailure(QString::fromUtf8(e.what())); // the flags below must still be restored
    }
    // When the controller was destroyed during the connect, nothing may be touched, not even the
    // counter.
    if (!self)
        co_return false;
    --manualConnects_;
    // The loop only restarts when the chooser produced no linked rig; a linked rig keeps it
    // stopped.
    if (!deviceId_)
        loop_.start();
    co_return linked;
}

QCoro::Task<bool> BluetoothService::connectThroughChooser(QString deviceType) {
    QPointer<BluetoothService> self(this);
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
    const Result<BleDevice> chosen = co_await transport.requestDevice(filter, kChooserOptionalServices);
    if (!self)
        co_return false;
    if (!chosen) {
        logConnectFailure(chosen.error());
        co_return false;
    }
    const QString deviceId = chosen.value().deviceId;
    const QString name = chosen.value().name.trimmed();
    const std::optional<QString> chooserName = name.isEmpty() ? std::nullopt : std::optional(name);
    // The chooser's name is stored under the model's key even if the connect later fails.
    if (chooserName)
        store_.set(deviceNameKey(deviceType), *chooserName);

    // An automatic attempt still under way would otherwise race this connect for the same rig.
    co_await waitForAutoAttempt();
    if (!self)
        co_return false;
    // The hold is made before connecting so the drop callback given to the transport is tied to
    // this link from the start; establishLink arms it.
    const auto hold = std::make_shared<LinkHold>();
    const Status connected = co_await transport.connect(deviceId, dropCallbackFor(hold), std::nullopt);
    if (!self)
        co_return false;
    if (!connected) {
        logConnectFailure(connected.error());
        // A failed connect still asks the transport, in the background, to disconnect the device.
        disconnectInBackground(deviceId);
        co_return false;
    }
    if (!co_await establishLink(deviceId, deviceType, chooserName, hold, false))
        co_return false;
    // The device id and model are stored only once the link is established, so the reconnect loop
    // never targets a rig that did not link.
    if (self) {
        self->store_.set(kDeviceIdKey, deviceId);
        self->store_.set(kDeviceTypeKey, deviceType);
    }
    co_return true;
}

QCoro::Task<> BluetoothService::waitForAutoAttempt() {
    // Returns at once when no automatic attempt runs; otherwise resumes once the running attempt
    // completes, whatever its result.
    if (autoAttemptRunning_) {
        const Completion<bool> done = autoAttemptDone_;
        co_await done;
    }
}

// ---- The link ---------------------------------------------------------------------------------

BleTransport::DropCallback BluetoothService::dropCallbackFor(std::shared_ptr<LinkHold> hold) {
    return [self = QPointer<BluetoothService>(this), hold](const QString&) {
        // The drop reaches handleDisconnect only while the controller exists and this hold is
        // still armed; drops of replaced or abandoned links are ignored.
        if (self && hold->holds)
            self->handleDisconnect();
    };
}

// The transport has connected deviceId: make it the linked rig. False when subscribing fails
// (the link is undone) or the link was lost meanwhile (whoever ended it has cleaned up).
QCoro::Task<bool> BluetoothService::establishLink(QString deviceId, QString deviceType,
                                                  std::optional<QString> chooserName, std::shared_ptr<LinkHold> hold,
                                                  bool automatic) {
    QPointer<BluetoothService> self(this);
    BleTransport& transport = transport_;
    // Order matters: the previous hold is disarmed before the new link is recorded, and the new
    // hold armed before subscribing, so reports and drops are taken from one link at a time.
    if (linkHold_)
        linkHold_->holds = false; // a rig linked before this one no longer reports drops
    linkDevice(deviceId, deviceType);
    linkHold_ = hold;
    hold->holds = true;
    deviceName_ = chooserName;
    const BleTransport::NotifyHandler onReport = [self, hold](const QByteArray& report) {
        if (self && hold->holds)
            self->handleNotificationData(report);
    };
    const Status subscribed =
        co_await transport.startNotifications(deviceId, layout_.rigService, layout_.notifyChar, onReport);
    // A drop or unlink during the subscribe disarms the hold; that path has already cleaned up, so
    // this one only reports failure.
    if (!self || !hold->holds)
        co_return false;
    if (!subscribed) {
        logConnectFailure(subscribed.error());
        undoLink(deviceId);
        co_return false;
    }
    spawn(loop_.stop(), QStringLiteral("stop reconnect loop")); // also when linked by an attempt from elsewhere
    // resetLink runs after linkDevice and the subscription, so the new connectionId belongs to
    // this link and readFirmware, started next, records it.
    resetLink(chooserName);
    spawn(readFirmware(), QStringLiteral("firmware read"));
    // Only a manual connect clears the user-disconnect flag; an automatic link never undoes the
    // user's choice.
    if (!automatic)
        userDisconnected_ = false;
    publishLinked(deviceType_.value_or(kSwitch2));
    // Only automatic links show the post-connect syncing state, for kPostConnectSyncingMs.
    if (automatic)
        startPostConnectTimer();
    co_await syncTime(); // its result does not decide the connect
    co_return static_cast<bool>(self);
}

void BluetoothService::undoLink(const QString& deviceId) {
    // Undoes linkDevice and reports the rig as disconnected, without the heating reset, link reset
    // or reconnect-loop restart that a drop gets.
    forgetLink();
    cancelPostConnectTimer();
    disconnectInBackground(deviceId);
    RigStatePatch patch;
    patch.connected = false;
    patch.deviceType.emplace();
    patch.postConnectSyncing = false;
    updateState(patch);
}

void BluetoothService::publishLinked(const QString& deviceType) {
    RigStatePatch patch;
    patch.connected = true;
    patch.deviceType = deviceType;
    patch.a3ReceivedCount = 0;
    patch.a9ReceivedCount = 0;
    updateState(patch);
}

void BluetoothService::forgetLink() {
    unlinkDevice();
    deviceName_.reset();
}

// Hold belongs to the session, which ends with the link: the record gets the profile's own mode
// and target back. Nothing is sent; the next link's reports tell what the rig holds.
void BluetoothService::endHoldWithLink() {
    if (state_.holdActive)
        leaveHoldState();
}

void BluetoothService::startPostConnectTimer() {
    // Cancelling first means a second automatic link restarts the period instead of leaving two
    // timers, the first of which would end syncing early.
    cancelPostConnectTimer();
    RigStatePatch syncing;
    syncing.postConnectSyncing = true;
    updateState(syncing);
    postConnectTimer_ = scheduler_.callAfter(kPostConnectSyncingMs, [this] {
        postConnectTimer_ = 0;
        RigStatePatch done;
        done.postConnectSyncing = false;
        updateState(done);
    });
}

void BluetoothService::cancelPostConnectTimer() {
    if (postConnectTimer_)
        scheduler_.cancel(std::exchange(postConnectTimer_, 0));
}

void BluetoothService::disconnectInBackground(const QString& deviceId) {
    spawn(transport_.disconnect(deviceId), QStringLiteral("disconnect"));
}

// ---- Drops and the user disconnect --------------------------------------------------------------

void BluetoothService::handleDisconnect() {
    // While the user is disconnecting, the drop their own disconnect causes is not treated as a
    // drop: no state change and no reconnect.
    if (userDisconnected_)
        return;
    forgetLink();
    cancelPostConnectTimer();
    endHoldWithLink();
    RigStatePatch patch;
    patch.connected = false;
    patch.heating = false;
    patch.deviceType.emplace();
    patch.postConnectSyncing = false;
    updateState(patch);
    resetLink();
    loop_.noteDrop();
    loop_.start(); // waits out the quiet time first
}

QCoro::Task<> BluetoothService::disconnect() {
    // The flag is set before anything is awaited so the drop raised by this disconnect, and any
    // automatic attempt, are ignored; it stays set until a manual connect links a rig.
    userDisconnected_ = true;
    QPointer<BluetoothService> self(this);
    BleTransport& transport = transport_;
    co_await loop_.stop();
    if (!self)
        co_return;
    // The link epoch is taken before the transport calls, so a link made while they ran can be
    // told apart afterwards.
    const quint64 link = linkEpoch_;
    if (const std::optional<QString> deviceId = deviceId_) {
        const GattLayout layout = layout_;
        co_await transport.stopNotifications(*deviceId, layout.rigService, layout.notifyChar);
        co_await transport.disconnect(*deviceId);
        if (!self)
            co_return;
    }
    if (linkEpoch_ != link && deviceId_)
        co_return; // a manual connect linked a rig meanwhile; it stays
    forgetLink();
    endHoldWithLink();
    RigStatePatch patch;
    patch.connected = false;
    patch.heating = false;
    patch.deviceType.emplace();
    updateState(patch);
    resetLink();
}

// ---- Reconnect loop and automatic attempts --------------------------------------------------------

std::optional<QString> BluetoothService::storedDeviceId() const {
    std::optional<QString> id = store_.get(kDeviceIdKey);
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

bool BluetoothService::autoConnectBlocked() const {
    // Automatic connects stay off while disabled, after a user disconnect, and while any manual
    // connect runs.
    return !autoConnectEnabled_ || userDisconnected_ || manualConnects_ > 0;
}

bool BluetoothService::mayAutoConnect() const {
    return !autoConnectBlocked() && !deviceId_ && storedDeviceId();
}

void BluetoothService::setAutoConnectEnabled(bool enabled) {
    autoConnectEnabled_ = enabled;
    if (enabled)
        loop_.start();
    else
        spawn(loop_.stop(), QStringLiteral("stop reconnect loop"));
}

void BluetoothService::startBackgroundScan() {
    loop_.start();
}

QCoro::Task<> BluetoothService::stopBackgroundScan() {
    return loop_.stop();
}

QCoro::Task<bool> BluetoothService::tryAutoConnect() {
    // Only one attempt runs at a time; a second call returns false at once instead of waiting.
    if (autoAttemptRunning_)
        co_return false;
    autoAttemptRunning_ = true;
    // A fresh completion per attempt lets waitForAutoAttempt resume when this attempt ends; it is
    // completed after an exception as well.
    const Completion<bool> done;
    autoAttemptDone_ = done;
    QPointer<BluetoothService> self(this);
    bool linked = false;
    try {
        linked = co_await attemptStoredRig();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[BLE] automatic connect failed:" << e.what();
    }
    // The flag is only touched while the controller exists; the local completion is completed
    // either way.
    if (self)
        autoAttemptRunning_ = false;
    done.complete(linked);
    co_return linked;
}

QCoro::Task<bool> BluetoothService::attemptStoredRig() {
    const std::optional<QString> deviceId = storedDeviceId();
    // What would make the attempt let go of its link anyway is checked before connecting too,
    // so a blocked attempt causes no radio traffic (and cannot disturb a manual connect).
    if (!deviceId || deviceId_ || autoConnectBlocked())
        co_return false;
    const QString deviceType = normalizeDeviceType(store_.value(kDeviceTypeKey, kSwitch2));
    QPointer<BluetoothService> self(this);
    BleTransport& transport = transport_;
    if (!co_await transport.initialize() || !self)
        co_return false;
    const auto hold = std::make_shared<LinkHold>();
    Status connected = co_await transport.connect(*deviceId, dropCallbackFor(hold), kAutoConnectTimeoutMs);
    if (!self)
        co_return false;
    // When the direct connect fails, the transport is asked whether it knows the stored id; only a
    // known device gets one more connect.
    if (!connected) {
        const QStringList ids{*deviceId};
        const QList<BleDevice> known = co_await transport.getDevices(ids);
        if (!self || known.isEmpty())
            co_return false;
        connected = co_await transport.connect(*deviceId, dropCallbackFor(hold), kAutoConnectTimeoutMs);
        if (!self || !connected)
            co_return false;
    }
    // A manual connect or user disconnect may have started, or a rig been linked, during the
    // connects; the attempt then gives up its link, and disconnects the device unless the linked
    // rig is this same one.
    if (self->autoConnectBlocked() || self->deviceId_) {
        if (self->deviceId_ != deviceId)
            co_await transport.disconnect(*deviceId); // before a manual connect may pick this rig
        co_return false;
    }
    co_return co_await establishLink(*deviceId, deviceType, std::nullopt, hold, true);
}

// ---- Firmware ----------------------------------------------------------------------------------

QCoro::Task<> BluetoothService::readFirmware() {
    // The connectionId taken here identifies this link; a result read after a newer link began is
    // dropped.
    const int link = state_.connectionId;
    const std::optional<QString> deviceId = deviceId_;
    if (!deviceId)
        co_return;
    QPointer<BluetoothService> self(this);
    BleTransport& transport = transport_;
    Scheduler& clock = scheduler_;
    // At most two reads: a failed first read is retried once after kFirmwareRetryMs, and a second
    // failure is only logged.
    for (int attempt = 0;; ++attempt) {
        const Result<QByteArray> text = co_await transport.read(*deviceId, kDeviceInfoService, kFirmwareChar);
        if (!self)
            co_return;
        if (text) {
            if (self->state_.connectionId == link) {
                const QString firmware = cleanRigText(text.value());
                RigStatePatch patch;
                patch.linkFirmware = firmware.isEmpty() ? Nullable<QString>() : Nullable<QString>(firmware);
                self->updateState(patch);
            }
            co_return;
        }
        if (attempt > 0 || self->state_.connectionId != link) {
            qWarning().noquote() << "[BLE] could not read firmware version" << text.error();
            co_return;
        }
        co_await clock.sleep(kFirmwareRetryMs);
        if (!self || self->state_.connectionId != link)
            co_return; // a later link reads its own
    }
}

} // namespace vorpin::rig
