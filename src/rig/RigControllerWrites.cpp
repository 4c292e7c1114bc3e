/*
 * Low-level write path: every frame goes through queue_. Settings frames first wait until the rig
 * has reported its settings. They are then built from the latest state, so they restate current
 * values. Background sends run a task and log only when it returns false.
 */
#include "rig/RigController.h"

#include "runtime/Spawn.h"

#include <QDebug>
#include <QPointer>

namespace vorpin::rig {
namespace {

// Polling interval while waiting for the first status report.
constexpr qint64 SETTINGS_POLL_MS = 50;

QCoro::Task<> logIfFailed(QCoro::Task<bool> step, QString what) {
    if (!co_await step)
        qWarning().noquote() << "[BLE]" << what << "failed";
}

} // namespace

// Fire-and-forget: the spawned task logs "[BLE] <what> failed" when the step returns false.
void sendInBackground(QCoro::Task<bool> step, QString what) {
    spawn(logIfFailed(std::move(step), what), what);
}

void RigController::markSettingsChange() {
    stamps_.lastSettingsAt.mark(scheduler_.nowMs());
}

QCoro::Task<bool> RigController::write(QByteArray frame) {
    return queue_.write(std::move(frame));
}

QByteArray RigController::buildB9(bool heat, std::optional<int> extensions, const SettingsOverrides& overrides) const {
    return settingsFrame(settingsBlockFor(state_, heat, extensions, overrides));
}

QCoro::Task<bool> RigController::writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides) {
    QPointer<RigController> self(this);
    const bool ready = co_await settingsReady();
    if (!ready || !self)
        co_return false;
    // Built only now, so it restates the settings the rig has just reported.
    co_return co_await self->write(self->buildB9(heat, extensions, overrides));
}

// Polls every SETTINGS_POLL_MS until settingsReceived_ is set. It returns false early if the
// controller is gone or connectionId changed, and after timeoutMs. With timeoutMs 1000 that is
// about 20 polls.
QCoro::Task<bool> RigController::settingsReady(int timeoutMs) {
    if (settingsReceived_)
        co_return true;
    QPointer<RigController> self(this);
    Scheduler& clock = scheduler_;
    const int link = state_.connectionId;
    const qint64 start = clock.nowMs();
    while (clock.nowMs() - start < timeoutMs) {
        co_await clock.sleep(SETTINGS_POLL_MS);
        if (!self || self->state_.connectionId != link)
            co_return false;
        if (self->settingsReceived_)
            co_return true;
    }
    qWarning().noquote() << "[BLE] rig hasn't reported its settings yet; not sending b9 with guessed values";
    co_return false;
}

QCoro::Task<bool> RigController::writeTempPacket(int tempF, std::optional<int> profile) {
    return write(temperatureFrame(profile.value_or(frameProfile(state_)), tempF));
}

QCoro::Task<bool> RigController::writeModePacket(int modeCode, std::optional<int> profile) {
    // Only frames sent through here stamp modeChangedAt; uploadCurve builds its mode frame
    // directly and opens no window.
    stamps_.modeChangedAt.mark(scheduler_.nowMs());
    return write(heatModeFrame(profile.value_or(frameProfile(state_)), modeCode));
}

QCoro::Task<bool> RigController::syncTime() {
    return write(timeFrame(scheduler_.localDateTime()));
}

QCoro::Task<> RigController::requestStatsRefresh() {
    // Without a device id nothing is sent.
    if (!deviceId_)
        co_return;
    co_await syncTime(); // the rig answers the time frame with its statistics; the result does not matter
}

} // namespace vorpin::rig
