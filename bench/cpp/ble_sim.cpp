// The Bluetooth path between the rig controller and a simulated rig, without any timer on the
// way: a report from the rig to the transport's notification handler, and a frame written
// through the transport into the rig's log.
#include "ble/BleBridge.h"
#include "ble/DeviceChooser.h"
#include "ble/HostTransport.h"
#include "rig/RigGatt.h"
#include "runtime/VirtualScheduler.h"
#include "sim/SimulatedBluetooth.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace vorpin;
using sim::SimulatedBluetooth;

namespace {

const rig::GattLayout& GATT = rig::SWITCH2_LAYOUT;

// A Switch 2 linked through the whole stack, its reports subscribed.
struct LinkedRig {
    LinkedRig() {
        auto connecting = transport.connect(SimulatedBluetooth::SWITCH2_ID, {}, std::nullopt);
        clock.advance(1000);
        auto subscribing = transport.startNotifications(SimulatedBluetooth::SWITCH2_ID, GATT.rigService,
                                                        GATT.notifyChar, [this](const QByteArray&) { ++reports; });
        clock.advance(100);
        if (radio.switch2().rig().frames().size() != 0 || !radio.switch2().isSubscribed() || reports == 0)
            std::abort(); // the setup itself failed: nothing to measure
        reports = 0;
    }

    VirtualScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    DialogDeviceChooser chooser;
    HostTransport transport{bridge, chooser};
    std::int64_t reports = 0;
};

void NotificationToHandler(benchmark::State& state) {
    LinkedRig link;
    sim::SimRig& rig = link.radio.switch2().rig();
    for (auto _ : state)
        rig.sendStatusNow();
    if (link.reports != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("a report did not reach the handler");
}
BENCHMARK(NotificationToHandler);

void WriteToRigLog(benchmark::State& state) {
    LinkedRig link;
    sim::SimRig& rig = link.radio.switch2().rig();
    const QByteArray frame = QByteArray::fromHex("b308010208010fb3");
    std::int64_t logged = 0;
    for (auto _ : state) {
        auto write = link.transport.write(SimulatedBluetooth::SWITCH2_ID, GATT.rigService, GATT.writeChar, frame);
        logged += rig.frames().size();
        rig.clearFrames();
    }
    if (logged != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("a frame did not reach the rig's log");
}
BENCHMARK(WriteToRigLog);

} // namespace
