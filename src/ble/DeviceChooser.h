#pragma once

#include "ble/BleTransport.h"
#include "bridge/EventSink.h"
#include "runtime/Completion.h"
#include "runtime/Result.h"

#include <QCoroTask>
#include <QStringList>

namespace vorpin {

inline const QString kChooserCancelled = QStringLiteral("User cancelled device chooser");

// Lets the user pick one nearby device that advertises one of the given services.
class DeviceChooser {
public:
    virtual ~DeviceChooser() = default;
    // Yields the picked {deviceId, name}; fails with kChooserCancelled or a scan failure.
    virtual QCoro::Task<Result<BleDevice>> choose(QStringList services) = 0;
};

// The chooser dialog of the page. choose() sends "ble:choose" {requestId, services}; the page
// scans through the ble_* commands itself and answers through pick() or cancel(). One dialog
// at a time: a new request ends an open one as cancelled.
class PageDeviceChooser final : public DeviceChooser {
public:
    explicit PageDeviceChooser(EventSink sink) : sink_(std::move(sink)) {}

    QCoro::Task<Result<BleDevice>> choose(QStringList services) override;
    Status pick(qint64 requestId, BleDevice device);
    // An empty error means the user closed the dialog.
    Status cancel(qint64 requestId, QString error = {});

    qint64 openRequest() const { return openId_; } // 0 when none
    // Ends an open request as cancelled: the page that showed it was reloaded and will never
    // answer. Nothing when none is open.
    void cancelOpen();

private:
    Status finish(qint64 requestId, Result<BleDevice> outcome);

    EventSink sink_;
    qint64 nextId_ = 1;
    qint64 openId_ = 0;
    Completion<Result<BleDevice>> open_;
};

} // namespace vorpin
