/*
 * Names signal strength for the chooser and runs DialogDeviceChooser's requests one at a time.
 * choose() records a fresh id and completion, tells the request observers, then waits. pick() and
 * cancel() both go through finish(), which accepts only the open id, clears the state and answers
 * the waiting choose().
 */
#include "ble/DeviceChooser.h"

namespace vorpin {

QString signalLabel(std::optional<int> rssi) {
    constexpr int STRONG_DBM = -60;
    constexpr int GOOD_DBM = -75;
    if (!rssi)
        return {};
    // -60 itself counts as Strong; -70 gives Good and -80 gives Weak.
    if (*rssi >= STRONG_DBM)
        return QStringLiteral("Strong");
    return *rssi >= GOOD_DBM ? QStringLiteral("Good") : QStringLiteral("Weak");
}

QCoro::Task<Result<BleDevice>> DialogDeviceChooser::choose(QStringList services) {
    // The earlier caller's choose() resumes with CHOOSER_CANCELLED before the new id takes over.
    if (openId_)
        finish(openId_, Result<BleDevice>::fail(CHOOSER_CANCELLED));
    const qint64 requestId = nextId_++;
    const Completion<Result<BleDevice>> answer;
    openId_ = requestId;
    open_ = answer;
    ChooserRequest request{requestId, {}};
    for (const QString& service : services)
        request.services << service.toLower();
    requests_.notify(request);
    co_return co_await answer;
}

Status DialogDeviceChooser::pick(qint64 requestId, BleDevice device) {
    return finish(requestId, Result<BleDevice>::ok(std::move(device)));
}

Status DialogDeviceChooser::cancel(qint64 requestId, QString error) {
    return finish(requestId, Result<BleDevice>::fail(error.isEmpty() ? CHOOSER_CANCELLED : std::move(error)));
}

void DialogDeviceChooser::cancelOpen() {
    if (openId_)
        cancel(openId_);
}

Status DialogDeviceChooser::finish(qint64 requestId, Result<BleDevice> outcome) {
    if (!openId_ || requestId != openId_)
        return Status::fail(QStringLiteral("No device chooser %1 is open").arg(requestId));
    // State is cleared before completing, so a choose() started by the resumed caller finds no
    // open request to cancel.
    const Completion<Result<BleDevice>> answer = std::exchange(open_, {});
    openId_ = 0;
    answer.complete(std::move(outcome)); // resumes the waiting choose()
    return Status::ok();
}

} // namespace vorpin
