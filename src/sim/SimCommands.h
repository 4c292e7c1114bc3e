#pragma once

namespace vorpin {
class BleTransport;
class CommandRegistry;
} // namespace vorpin

namespace vorpin::sim {

class SimulatedBluetooth;

// The simulator's controls for the page and the end-to-end tests (only with --simulate):
// sim_state, sim_set, sim_drop, and sim_request_device, which opens the device chooser the
// way a connect button does.
void registerSimCommands(CommandRegistry& registry, SimulatedBluetooth& radio, BleTransport& transport);

} // namespace vorpin::sim
