// The published executable's flavour: no test hooks.
#include "app/BuildFlavour.h"

namespace vorpin::config {

const bool testHooks = false;
const char* const backendDevSettingsFile = "";

void registerTestHookCommands(CommandRegistry&, BleBridge&, sim::SimulatedBluetooth*, BleTransport&, const EventSink&) {
}

} // namespace vorpin::config
