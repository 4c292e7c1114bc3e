#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class BleBridge;
class ChooserStatus;
class CommandRegistry;
class DialogDeviceChooser;
} // namespace vorpin

namespace vorpin::page {

// The page's Bluetooth commands (ble_init, ble_scan_start, ble_scan_stop), the chooser's answers
// (ble_choose_pick, ble_choose_cancel), and the events "ble:scan", "ble:disconnected",
// "ble:choose" {requestId, services} and "ble:choose_status" {requestId, status} pushed through
// sink. The raw GATT commands and their "ble:notify" are registerGattCommands's (GattCommands.h).
void registerBleCommands(CommandRegistry& registry, BleBridge& bridge, DialogDeviceChooser& chooser,
                         ChooserStatus& status, EventSink sink);

} // namespace vorpin::page
