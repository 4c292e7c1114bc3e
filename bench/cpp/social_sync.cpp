// Uploads of a claimed rig. A run that finds nothing changed must make no request and cost
// well under a millisecond of the GUI thread (an automatic run happens on every watched change);
// a full upload of one rig (lookup, stats, share code) is timed against the backend stand-in.
#include "rig/RigState.h"
#include "runtime/KeyValueStore.h"
#include "runtime/RealScheduler.h"
#include "social/DeviceBackend.h"
#include "social/SocialDevices.h"
#include "social/StandInProcess.h"
#include "social/SupabaseDeviceBackend.h"
#include "socialsync/SocialSync.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>

using namespace vorpin;

namespace {

rig::RigState linkedRig() {
    rig::RigState s;
    s.connected = true;
    s.deviceType = QStringLiteral("switch2");
    s.connectionId = 1;
    s.linkA3 = 5;
    s.linkSerial = QStringLiteral("SW2-BENCH-1");
    s.linkName = QStringLiteral("Bench Rig");
    for (int slot = 1; slot <= 5; ++slot) {
        s.profileTemps.insert(slot, 400 + slot);
        s.profileModes.insert(slot, slot == 5 ? 241 : 161);
        s.profileHoldTimes.insert(slot, 30);
    }
    s.profileCustomCurves.insert(5, {{400, 0}, {450, 20}, {500, 40}, {520, 60}, {540, 80}, {550, 90}});
    s.stats = rig::RigStats{420, 120, 9, 30, 161, 25, 7200};
    return s;
}

// The task's outcome on the real event loop; none when it took more than 30 s.
template <class T> std::optional<T> runTask(QCoro::Task<T> task) {
    try {
        return test::awaitOnRealClock(std::move(task));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Counts every call; a run that reaches it has sent a request.
class CountingBackend final : public social::DeviceBackend {
public:
    int calls = 0;
    QCoro::Task<std::optional<QString>> storedUserId() override { co_return QStringLiteral("u"); }
    QCoro::Task<social::Answer<QJsonValue>> findDevice(QString, std::optional<QString>, QString) override {
        ++calls;
        co_return social::Answer<QJsonValue>::ok(QStringLiteral("d"));
    }
    QCoro::Task<social::Answer<QJsonValue>> matchDevice(QString, std::optional<QString>, QString) override {
        ++calls;
        co_return social::Answer<QJsonValue>::ok(QStringLiteral("d"));
    }
    QCoro::Task<social::Answer<QJsonValue>> readDevices(QString, bool) override {
        ++calls;
        co_return social::Answer<QJsonValue>::ok(QJsonValue());
    }
    QCoro::Task<social::Answer<social::Done>> updateDevice(QString, QJsonObject) override { co_return done(); }
    QCoro::Task<social::Answer<social::Done>> deleteDevice(QString) override { co_return done(); }
    QCoro::Task<social::Answer<social::Done>> upsertDeviceStats(QJsonObject) override { co_return done(); }
    QCoro::Task<social::Answer<social::Done>> repairDeviceStats(QJsonObject) override { co_return done(); }
    QCoro::Task<social::Answer<std::optional<QJsonObject>>> readAppSettings(QString) override {
        ++calls;
        co_return social::Answer<std::optional<QJsonObject>>::ok(std::nullopt);
    }
    QCoro::Task<social::Answer<social::Done>> upsertAppSettings(QJsonObject) override { co_return done(); }

private:
    social::Answer<social::Done> done() {
        ++calls;
        return social::Answer<social::Done>::ok({});
    }
};

void BM_SyncRunWithNothingChanged(benchmark::State& state) {
    RealScheduler clock;
    KeyValueStore store;
    CountingBackend backend;
    social::SocialDevices devices{backend, store};
    socialsync::SocialSync sync{devices, backend, store, clock};
    const rig::RigState rig = linkedRig();
    if (!runTask(sync.syncDevice(rig, {true, {}}))) {
        state.SkipWithError("the first upload did not end");
        return;
    }
    const int before = backend.calls;
    for (auto _ : state) {
        // Coroutines that never wait finish inside the call.
        auto run = sync.syncDevice(rig, {});
        benchmark::DoNotOptimize(run);
    }
    if (backend.calls != before)
        state.SkipWithError("a run with nothing changed sent a request");
}
BENCHMARK(BM_SyncRunWithNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_FullUploadAgainstStandIn(benchmark::State& state) {
    test::StandInProcess standIn(QStringLiteral("bench-sync"));
    if (!standIn.running()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    test::StandInDevice me(standIn.settings());
    social::SupabaseDeviceBackend backend{me.provider};
    social::SocialDevices devices{backend, me.store};
    socialsync::SocialSync sync{devices, backend, me.store, me.scheduler};
    rig::RigState rig = linkedRig();
    const auto made = runTask(me.account.createAccount());
    const auto claimed = runTask(devices.claimRig(*socialsync::linkIdentity(rig)));
    if (!made || !*made || !claimed || !*claimed) {
        state.SkipWithError("no account or claim");
        return;
    }
    for (auto _ : state) {
        ++rig.stats->totalHeatingCycles; // the backend counts at most one session per 10 s: totals still go up
        const auto synced = runTask(sync.syncDevice(rig, {true, {}}));
        if (!synced || !*synced || !synced->value().synced) {
            state.SkipWithError("an upload failed");
            return;
        }
    }
}
BENCHMARK(BM_FullUploadAgainstStandIn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace
