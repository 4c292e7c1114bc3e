/*
 * Builds the simulated radio: two SimRig instances, each wrapped in a SimPeripheral under its
 * fixed id and added to one shared adapter, plus a lookup of those peripherals by id.
 */
#include "sim/SimulatedBluetooth.h"

#include "rig/RigGatt.h"

namespace vorpin::sim {

SimulatedBluetooth::SimulatedBluetooth(Scheduler& scheduler) : adapter_(std::make_shared<SimAdapter>(scheduler)) {
    // Its firmware date 261215 is past the quick-adjust date, so this rig can show Celsius; the
    // Switch Go's 250318 is not.
    auto switch2 =
        std::make_unique<SimRig>(scheduler, SimRig::Identity{rig::SWITCH2, QStringLiteral("Switch 2 (simulated)"),
                                                             QStringLiteral("SW2SIM000102"), NEW_FIRMWARE});
    auto switchGo =
        std::make_unique<SimRig>(scheduler, SimRig::Identity{rig::SWITCH_GO, QStringLiteral("Switch Go (simulated)"),
                                                             QStringLiteral("SWGSIM000160"), OLD_FIRMWARE});
    switchGo->setBattery(55);
    adapter_->add(std::make_shared<SimPeripheral>(scheduler, SWITCH2_ID, std::move(switch2), -52));
    adapter_->add(std::make_shared<SimPeripheral>(scheduler, SWITCH_GO_ID, std::move(switchGo), -71));
}

SimPeripheral* SimulatedBluetooth::device(const QString& deviceId) const {
    // A linear search over the adapter's devices; switch2() and switchGo() dereference its result.
    for (const auto& device : adapter_->devices())
        if (device->id() == deviceId)
            return device.get();
    return nullptr;
}

} // namespace vorpin::sim
