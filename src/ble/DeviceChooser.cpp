#include "ble/DeviceChooser.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorpin {

QCoro::Task<Result<BleDevice>> PageDeviceChooser::choose(QStringList services) {
    if (openId_)
        finish(openId_, Result<BleDevice>::fail(kChooserCancelled));
    const qint64 requestId = nextId_++;
    const Completion<Result<BleDevice>> answer;
    openId_ = requestId;
    open_ = answer;
    QJsonArray serviceList;
    for (const QString& service : services)
        serviceList.append(service.toLower());
    sink_(QStringLiteral("ble:choose"),
          QJsonObject{{QStringLiteral("requestId"), requestId}, {QStringLiteral("services"), serviceList}});
    co_return co_await answer;
}

Status PageDeviceChooser::pick(qint64 requestId, BleDevice device) {
    return finish(requestId, Result<BleDevice>::ok(std::move(device)));
}

Status PageDeviceChooser::cancel(qint64 requestId, QString error) {
    return finish(requestId, Result<BleDevice>::fail(error.isEmpty() ? kChooserCancelled : std::move(error)));
}

void PageDeviceChooser::cancelOpen() {
    if (openId_)
        cancel(openId_);
}

Status PageDeviceChooser::finish(qint64 requestId, Result<BleDevice> outcome) {
    if (!openId_ || requestId != openId_)
        return Status::fail(QStringLiteral("No device chooser %1 is open").arg(requestId));
    const Completion<Result<BleDevice>> answer = std::exchange(open_, {});
    openId_ = 0;
    answer.complete(std::move(outcome)); // resumes the waiting choose()
    return Status::ok();
}

} // namespace vorpin
