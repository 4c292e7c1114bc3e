#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class BleBridge;
class CommandRegistry;
} // namespace vorpin

namespace vorpin::page {

// Raw GATT access for tests (ble_connect, ble_disconnect, ble_read, ble_write,
// ble_start_notifications, ble_stop_notifications) and the event "ble:notify" {deviceId,
// service, characteristic, value} for what the page itself subscribed to (until it stops them or
// the device drops): only builds with test hooks register them. The screens never use them, and
// in a published build they would let any script in the page write to any nearby device; the rig
// link itself goes through the controller in C++.
void registerGattCommands(CommandRegistry& registry, BleBridge& bridge, EventSink sink);

} // namespace vorpin::page
