#pragma once

#include "ble/BleTransport.h"
#include "runtime/Completion.h"
#include "runtime/Observers.h"
#include "runtime/Result.h"

#include <QCoroTask>
#include <QStringList>

namespace vorpin {

inline const QString CHOOSER_CANCELLED = QStringLiteral("User cancelled device chooser");

// The chooser dialog says "nothing found" when no device showed this long after it opened.
inline constexpr qint64 CHOOSER_NOTHING_FOUND_MS = 10000;
// A scan result's signal strength as the chooser names it: "Strong" from -60 dBm, "Good" from
// -75 dBm, else "Weak"; empty when the strength is unknown.
QString signalLabel(std::optional<int> rssi);

// Lets the user pick one nearby device that advertises one of the given services.
class DeviceChooser {
public:
    virtual ~DeviceChooser() = default;
    // Yields the picked {deviceId, name}; fails with CHOOSER_CANCELLED or a scan failure.
    virtual QCoro::Task<Result<BleDevice>> choose(QStringList services) = 0;
};

// One request of a chooser dialog: which services the listed devices must advertise (lower case).
struct ChooserRequest {
    qint64 requestId = 0;
    QStringList services;
};

// A chooser shown as a dialog by whoever observes its requests: choose() tells them of a new
// request; the dialog scans by itself and answers through pick() or cancel(). One dialog at a
// time: a new request ends an open one as cancelled.
class DialogDeviceChooser final : public DeviceChooser {
public:
    quint64 addRequestObserver(std::function<void(const ChooserRequest&)> observer) {
        return requests_.add(std::move(observer));
    }
    void removeRequestObserver(quint64 id) { requests_.remove(id); }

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

    Observers<ChooserRequest> requests_;
    qint64 nextId_ = 1;
    qint64 openId_ = 0;
    Completion<Result<BleDevice>> open_;
};

} // namespace vorpin
