// The development executable's flavour: the end-to-end tests drive it through these hooks.
#include "app/BuildFlavour.h"

#include "page/GattCommands.h"
#include "page/SimCommands.h"

namespace vorpin::config {

const bool testHooks = true;
const char* const backendDevSettingsFile = VORPIN_BACKEND_DEV_SETTINGS;

void registerTestHookCommands(CommandRegistry& registry, BleBridge& bridge, sim::SimulatedBluetooth* simulation,
                              BleTransport& transport, const EventSink& sink) {
    page::registerGattCommands(registry, bridge, sink);
    if (simulation) // tests steer the simulated rigs; users only connect to them
        page::registerSimCommands(registry, *simulation, transport);
}

} // namespace vorpin::config
