#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class BleBridge;
class BleTransport;
class CommandRegistry;
} // namespace vorpin

namespace vorpin::sim {
class SimulatedBluetooth;
}

// What differs between the development executable and the published one. Each executable links
// its own definitions (flavour/WithTestHooks.cpp or flavour/Published.cpp), so both share every
// other object of the tree and only their links differ.
namespace vorpin::config {

// Off in the published executable: no remote debugging, no loopback update server, no
// stand-in settings file taken from the environment.
extern const bool testHooks;

// When this file exists, its url, anon_key and login_email_domain replace the built-in backend
// settings. Empty in the published executable.
extern const char* const backendDevSettingsFile;

// Raw GATT access for tests and, with --simulate, the simulator's controls. The published
// executable registers none, and their code is not linked into it.
void registerTestHookCommands(CommandRegistry& registry, BleBridge& bridge, sim::SimulatedBluetooth* simulation,
                              BleTransport& transport, const EventSink& sink);

} // namespace vorpin::config
