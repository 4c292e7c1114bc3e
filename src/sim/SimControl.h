#pragma once

#include "sim/SimPeripheral.h"

#include <QJsonObject>

// The simulated rigs as tests and tools see and steer them: one description and one set of
// controls, shared by the page's sim_* commands and the BlueZ double.
namespace vorpin::sim {

// The rig, its link and every frame it received (hex) with its arrival time.
QJsonObject describeRig(const SimPeripheral& device);

// Applies the controls present in `settings` (battery, charging, firmware, name, silent,
// refuseWrites, writeDelayMs, refuseConnects, inRange); absent or null ones are left alone.
void applyRigSettings(SimPeripheral& device, const QJsonObject& settings);

// A status report right now, optionally at a new temperature; the wall-clock time it went out
// (microseconds), or nullopt when the rig is not reporting.
std::optional<qint64> sendStatusNow(SimPeripheral& device, std::optional<double> temperatureF);

} // namespace vorpin::sim
