/*
 * Sends the rig's frames through the write queue. Most writes go straight to the queue, but the
 * settings frame first waits until the rig has reported its settings on the current link and is
 * built only after that. Background sends run as spawned tasks that log a failure instead of
 * returning it.
 */
#include "rig/BluetoothService.h"

#include "runtime/Spawn.h"

#include <QDebug>
#include <QPointer>

namespace vorpin::rig {
namespace {

constexpr qint64 kSettingsPollMs = 50;

// Awaits the step and only logs a false result, so callers of sendInBackground never see whether
// the write succeeded.
QCoro::Task<> logIfFailed(QCoro::Task<bool> step, QString what) {
    if (!co_await step)
        qWarning().noquote() << "[BLE]" << what << "failed";
}

} // namespace

void BluetoothService::sendInBackground(QCoro::Task<bool> step, QString what) {
    spawn(logIfFailed(std::move(step), what), what);
}

QCoro::Task<bool> BluetoothService::write(QByteArray frame) {
    return queue_.write(std::move(frame));
}

QByteArray BluetoothService::buildB9(bool heat, std::optional<int> extensions,
                                     const SettingsOverrides& overrides) const {
    return settingsFrame(settingsBlockFor(state_, heat, extensions, overrides));
}

QCoro::Task<bool> BluetoothService::writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides) {
    // The service may be destroyed while settingsReady waits; the QPointer turns that into a false
    // result instead of a call on a gone object.
    QPointer<BluetoothService> self(this);
    const bool ready = co_await settingsReady();
    if (!ready || !self)
        co_return false;
    // Built only now, so it restates the settings the rig has just reported.
    co_return co_await self->write(self->buildB9(heat, extensions, overrides));
}

// Polls every kSettingsPollMs until settings arrive, the timeout passes or the link changes; a
// 1000 ms timeout gives about 20 checks.
QCoro::Task<bool> BluetoothService::settingsReady(int timeoutMs) {
    if (settingsReceived_)
        co_return true;
    QPointer<BluetoothService> self(this);
    Scheduler& clock = scheduler_;
    // A different connectionId after a sleep means the link being waited for is gone, so it
    // answers false rather than waiting on the new link's report.
    const int link = state_.connectionId;
    const qint64 start = clock.nowMs();
    while (clock.nowMs() - start < timeoutMs) {
        co_await clock.sleep(kSettingsPollMs);
        if (!self || self->state_.connectionId != link)
            co_return false;
        if (self->settingsReceived_)
            co_return true;
    }
    qWarning().noquote() << "[BLE] rig hasn't reported its settings yet; not sending b9 with guessed values";
    co_return false;
}

QCoro::Task<bool> BluetoothService::writeTempPacket(int tempF, std::optional<int> profile) {
    // Without an explicit profile, the frame goes to frameProfile of the current record.
    return write(temperatureFrame(profile.value_or(frameProfile(state_)), tempF));
}

QCoro::Task<bool> BluetoothService::writeModePacket(int modeCode, std::optional<int> profile) {
    stamps_.modeChangedAt.mark(scheduler_.nowMs());
    return write(heatModeFrame(profile.value_or(frameProfile(state_)), modeCode));
}

QCoro::Task<bool> BluetoothService::syncTime() {
    return write(timeFrame(scheduler_.localDateTime()));
}

QCoro::Task<> BluetoothService::requestStatsRefresh() {
    // Nothing is sent before a device id is known.
    if (!deviceId_)
        co_return;
    co_await syncTime(); // the rig answers the time frame with its statistics; the result does not matter
}

} // namespace vorpin::rig
