#pragma once

#include "ble/BleAdapter.h"
#include "runtime/Scheduler.h"
#include "sim/SimAdapter.h"

#include <memory>

namespace vorpin::sim {

// The simulated Bluetooth of --simulate and of the tests: one adapter with a Switch 2 and a
// Switch Go in range. Build it on a VirtualScheduler and hand it to a BleBridge:
//
//     VirtualScheduler clock;
//     SimulatedBluetooth radio(clock);
//     BleBridge bridge(radio, clock);
class SimulatedBluetooth final : public BleBackend {
public:
    static inline const QString SWITCH2_ID = QStringLiteral("C0:FF:EE:00:00:02");
    static inline const QString SWITCH_GO_ID = QStringLiteral("C0:FF:EE:00:00:60");
    static inline const QString NEW_FIRMWARE = QStringLiteral("SW2-261215-A");
    static inline const QString OLD_FIRMWARE = QStringLiteral("SWG-250318-B");

    explicit SimulatedBluetooth(Scheduler& scheduler);

    std::shared_ptr<BleAdapter> firstAdapter() override { return adapter_; }

    SimAdapter& adapter() const { return *adapter_; }
    // The device with that id, or null.
    SimPeripheral* device(const QString& deviceId) const;
    SimPeripheral& switch2() const { return *device(SWITCH2_ID); }
    SimPeripheral& switchGo() const { return *device(SWITCH_GO_ID); }

private:
    std::shared_ptr<SimAdapter> adapter_;
};

} // namespace vorpin::sim
