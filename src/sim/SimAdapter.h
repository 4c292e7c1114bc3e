#pragma once

#include "ble/BleAdapter.h"
#include "runtime/Scheduler.h"
#include "sim/SimPeripheral.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

namespace vorpin::sim {

// The simulated radio: while scanning, every rig in range that is not connected advertises
// once shortly after the scan starts and then every second with a new signal strength. Like a
// real adapter it only knows devices it has heard.
class SimAdapter final : public BleAdapter {
public:
    static constexpr qint64 FIRST_ADVERT_MS = 40;
    static constexpr qint64 ADVERT_EVERY_MS = 1000;

    explicit SimAdapter(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~SimAdapter() override;

    void add(std::shared_ptr<SimPeripheral> peripheral);
    const QList<std::shared_ptr<SimPeripheral>>& devices() const { return devices_; }
    bool isScanning() const { return scanning_; }
    // Powering off ends every link and the scan; scans and connects fail until powered again,
    // when a scan that was running goes on.
    bool isPowered() const { return powered_; }
    void setPowered(bool powered);

    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
    Status startScan() override;
    Status stopScan() override;
    QList<std::shared_ptr<BlePeripheral>> peripherals() const override;
    std::shared_ptr<BlePeripheral> peripheral(const QString& deviceId) const override;

private:
    void advertise(const std::shared_ptr<SimPeripheral>& device);
    void emitEvent(const BleAdapterEvent& event) const;

    Scheduler& scheduler_;
    QList<std::shared_ptr<SimPeripheral>> devices_;
    QSet<QString> heard_;
    EventHandler handler_;
    bool scanning_ = false;
    bool powered_ = true;
    bool resumeScan_ = false;                                      // scanning when powered off
    QHash<const SimPeripheral*, Scheduler::TimerId> advertTimers_; // the next advertisement of each
};

} // namespace vorpin::sim
