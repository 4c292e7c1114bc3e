// Fire on a linked rig: the time from startHeat on the controller to its 0xB9 landing in the
// simulated rig's frame log, through the write queue, the host transport, the bridge and the
// simulated radio, on real time with the event loop running and the page's state events made.
#include "ble/BleBridge.h"
#include "ble/DeviceChooser.h"
#include "ble/HostTransport.h"
#include "page/RigCommands.h"
#include "profiles/HoldDurations.h"
#include "rig/HoldDurationSync.h"
#include "rig/RigController.h"
#include "rig/RigFacade.h"
#include "rig/RigProfileOps.h"
#include "runtime/KeyValueStore.h"
#include "runtime/RealScheduler.h"
#include "runtime/Spawn.h"
#include "sim/SimulatedBluetooth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace vorpin;
using sim::SimulatedBluetooth;

namespace {

// Runs the event loop until done() holds or the time is up.
template <class Done> bool runUntil(Done done, int limitMs = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The application's rig stack on the simulated radio, linked to the Switch 2 by a manual
// connect through the chooser, with its first status report received.
struct LinkedRig {
    LinkedRig() {
        chooser.addRequestObserver([this](const ChooserRequest& request) { pickWhenAsked(request); });
        page::publishRigState(facade, [this](const QString& name, const QJsonValue& payload) {
            pageBytes +=
                QJsonDocument(QJsonObject{{QStringLiteral("event"), name}, {QStringLiteral("payload"), payload}})
                    .toJson(QJsonDocument::Compact)
                    .size();
        });
        spawn(connect(rig), QStringLiteral("connect"));
        if (!runUntil([this] { return rig.getState().connected && rig.getState().a9ReceivedCount > 0; }))
            std::abort(); // the setup itself failed: nothing to measure
    }
    static QCoro::Task<> connect(rig::RigController& service) { co_await service.connection().connect(rig::SWITCH2); }

    void pickWhenAsked(const ChooserRequest& request) {
        const qint64 requestId = request.requestId;
        clock.callAfter(0, [this, requestId] {
            chooser.pick(requestId, BleDevice{SimulatedBluetooth::SWITCH2_ID, QStringLiteral("Switch 2 (simulated)")});
        });
    }

    RealScheduler clock;
    SimulatedBluetooth radio{clock};
    BleBridge bridge{radio, clock};
    DialogDeviceChooser chooser;
    HostTransport transport{bridge, chooser};
    KeyValueStore store;
    rig::RigController rig{clock, store, transport};
    rig::RigFacade facade{rig};
    profiles::HoldDurations holdDurations{store, clock};
    rig::RigProfileOps ops{rig};
    rig::HoldDurationSync holdDurationSync{facade, holdDurations, ops};
    qint64 pageBytes = 0;
};

// Operations run on while the loop measures; their results do not matter here.
void runDetached(QCoro::Task<bool> operation) {
    spawn([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await task; }(std::move(operation)),
          QStringLiteral("bench operation"));
}

bool heatOnLogged(const sim::SimRig& simRig) {
    const QList<QByteArray>& frames = simRig.frames();
    return !frames.isEmpty() && static_cast<quint8>(frames.last().at(0)) == 0xB9 &&
           static_cast<quint8>(frames.last().at(10)) == 0xAA;
}

void StartHeatToRigLog(benchmark::State& state) {
    LinkedRig link;
    sim::SimRig& simRig = link.radio.switch2().rig();
    std::vector<double> samples;
    for (auto _ : state) {
        simRig.clearFrames();
        const auto started = std::chrono::steady_clock::now();
        runDetached(link.rig.startHeat());
        const bool logged = heatOnLogged(simRig) || runUntil([&] { return heatOnLogged(simRig); });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (!logged) {
            state.SkipWithError("the 0xB9 did not reach the rig");
            break;
        }
        state.SetIterationTime(took.count());
        samples.push_back(took.count());
        // Untimed: end the session and let the rig's answers come in, as between two presses.
        runDetached(link.rig.stopHeat());
        QCoreApplication::processEvents();
    }
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters["p99_us"] = samples[samples.size() * 99 / 100] * 1e6;
}
BENCHMARK(StartHeatToRigLog)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
