#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class BleBridge;
class CommandRegistry;
class DialogDeviceChooser;
} // namespace vorpin

namespace vorpin::page {

// The page's Bluetooth commands (ble_init ... ble_stop_notifications), the chooser's answers
// (ble_choose_pick, ble_choose_cancel), and the events "ble:scan", "ble:notify",
// "ble:disconnected" and "ble:choose" {requestId, services} pushed through sink.
void registerBleCommands(CommandRegistry& registry, BleBridge& bridge, DialogDeviceChooser& chooser, EventSink sink);

} // namespace vorpin::page
