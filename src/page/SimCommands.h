#pragma once

namespace vorpin {
class BleTransport;
class CommandRegistry;
} // namespace vorpin

namespace vorpin::sim {
class SimulatedBluetooth;
}

namespace vorpin::page {

// The simulator's controls for the page and the end-to-end tests (only with --simulate):
// sim_state, sim_set, sim_drop, and sim_request_device, which opens the device chooser the
// way a connect button does.
void registerSimCommands(CommandRegistry& registry, sim::SimulatedBluetooth& radio, BleTransport& transport);

} // namespace vorpin::page
