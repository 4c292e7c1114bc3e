#pragma once

#include "bridge/EventSink.h"

namespace vorpin {

class BleBridge;
class CommandRegistry;
class PageDeviceChooser;

// The page's Bluetooth commands (ble_init ... ble_stop_notifications), the chooser's answers
// (ble_choose_pick, ble_choose_cancel), and the events "ble:scan", "ble:notify" and
// "ble:disconnected" pushed through sink.
void registerBleCommands(CommandRegistry& registry, BleBridge& bridge, PageDeviceChooser& chooser, EventSink sink);

} // namespace vorpin
