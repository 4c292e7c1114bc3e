#pragma once

#include "sim/SimulatedBluetooth.h"

namespace vorpin::test {

// The simulated adapter's two rigs, as the tests of this folder name them.
inline const QString SWITCH2 = sim::SimulatedBluetooth::SWITCH2_ID;
inline const QString GO = sim::SimulatedBluetooth::SWITCH_GO_ID;

} // namespace vorpin::test
