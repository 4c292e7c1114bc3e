/*
 * Simulates a BLE adapter over a list of simulated peripherals. Scanning schedules one
 * advertisement timer per device on the scheduler. Each timer reports the device if it is in range
 * and unconnected, then re-arms itself. Power changes stop the scan and toggle each device's
 * radio. Lookups return only devices heard at least once.
 */
#include "sim/SimAdapter.h"

namespace vorpin::sim {

SimAdapter::~SimAdapter() {
    stopScan();
    // The peripherals' handlers capture this, so they are cleared before the adapter goes.
    for (const auto& device : std::as_const(devices_))
        device->setEventHandler({});
}

void SimAdapter::add(std::shared_ptr<SimPeripheral> peripheral) {
    // Peripheral events, such as disconnections, reach the adapter's single handler.
    peripheral->setEventHandler([this](const BleAdapterEvent& event) { emitEvent(event); });
    devices_ << std::move(peripheral);
}

void SimAdapter::emitEvent(const BleAdapterEvent& event) const {
    if (handler_)
        handler_(event);
}

void SimAdapter::setPowered(bool powered) {
    // Read before stopScan clears scanning_. Powering on restarts the scan once, if one was
    // recorded.
    const bool wasScanning = scanning_;
    powered_ = powered;
    if (!powered)
        stopScan();
    for (const auto& device : std::as_const(devices_))
        device->setRadioOn(powered);
    if (!powered)
        resumeScan_ = wasScanning || resumeScan_;
    else if (std::exchange(resumeScan_, false))
        startScan();
}

Status SimAdapter::startScan() {
    if (!powered_) {
        // A failed start also drops any scan waiting to resume.
        resumeScan_ = false; // the caller hears it failed
        return Status::fail(POWERED_OFF_ERROR);
    }
    if (scanning_)
        return Status::ok();
    scanning_ = true;
    for (qsizetype i = 0; i < devices_.size(); ++i) {
        const std::shared_ptr<SimPeripheral> device = devices_[i];
        // The first advertisements are staggered: the first, second and third devices at 40, 80
        // and 120 ms.
        advertTimers_.insert(device.get(),
                             scheduler_.callAfter(FIRST_ADVERT_MS * (i + 1), [this, device] { advertise(device); }));
    }
    return Status::ok();
}

Status SimAdapter::stopScan() {
    scanning_ = false;
    resumeScan_ = false;
    // The map is emptied before its timers are cancelled.
    for (const Scheduler::TimerId id : std::exchange(advertTimers_, {}).values())
        scheduler_.cancel(id);
    return Status::ok();
}

void SimAdapter::advertise(const std::shared_ptr<SimPeripheral>& device) {
    if (!scanning_)
        return;
    if (device->inRange() && !device->isConnected()) {
        // heard_ only grows, so a device stays listed after leaving range.
        heard_.insert(device->id());
        device->moveSignal();
        emitEvent(BleAdapterEvent{BleAdapterEvent::Kind::DeviceSeen, device->id()});
    }
    if (scanning_) // the event may have stopped the scan
        advertTimers_.insert(device.get(),
                             scheduler_.callAfter(ADVERT_EVERY_MS, [this, device] { advertise(device); }));
}

// Keeps the add order and includes only devices that have advertised.
QList<std::shared_ptr<BlePeripheral>> SimAdapter::peripherals() const {
    QList<std::shared_ptr<BlePeripheral>> list;
    for (const auto& device : devices_)
        if (heard_.contains(device->id()))
            list << device;
    return list;
}

std::shared_ptr<BlePeripheral> SimAdapter::peripheral(const QString& deviceId) const {
    for (const auto& device : devices_)
        if (device->id() == deviceId && heard_.contains(deviceId))
            return device;
    return nullptr;
}

} // namespace vorpin::sim
