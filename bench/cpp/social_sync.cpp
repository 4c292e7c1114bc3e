// Uploads of a claimed rig. A run that finds nothing changed must make no request and cost
// well under a millisecond of the GUI thread (an automatic run happens on every watched change);
// a full upload of one rig (lookup, stats, share code) is timed against the backend stand-in.
#include "rig/RigState.h"
#include "runtime/CredentialStore.h"
#include "runtime/KeyValueStore.h"
#include "runtime/RealScheduler.h"
#include "runtime/Spawn.h"
#include "social/DeviceKeys.h"
#include "social/SocialAccount.h"
#include "social/SocialDevices.h"
#include "social/SupabaseAccountBackend.h"
#include "social/SupabaseDeviceBackend.h"
#include "social/SupabaseProvider.h"
#include "socialsync/SocialSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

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

template <class T> std::optional<T> runTask(QCoro::Task<T> task, int limitMs = 30000) {
    auto out = std::make_shared<std::optional<T>>();
    spawn([](QCoro::Task<T> t,
             std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> { *o = co_await t; }(std::move(task), out),
          QStringLiteral("bench"));
    QElapsedTimer waited;
    waited.start();
    while (!*out && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return *out;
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

// The backend stand-in on a free port from a clean database (its cluster kept between runs).
struct StandIn {
    StandIn() {
        const QString backend = QDir(QStringLiteral(VORPIN_SOURCE_DIR "/backend")).absolutePath();
        const QString data = backend + QStringLiteral("/.data/bench-sync");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("node"),
                      {backend + QStringLiteral("/local/main.js"), QStringLiteral("--data"), data,
                       QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fresh"),
                       QStringLiteral("--password-cost"), QStringLiteral("4")});
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        const QRegularExpression ready(QStringLiteral("ready (\\S+)"));
        while (waited.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(1000);
            out += process.readAllStandardOutput();
            const auto match = ready.match(QString::fromUtf8(out));
            if (!match.hasMatch())
                continue;
            QFile secrets(data + QStringLiteral("/secrets.json"));
            if (secrets.open(QIODevice::ReadOnly))
                settings = {
                    match.captured(1),
                    QJsonDocument::fromJson(secrets.readAll()).object().value(QStringLiteral("anonKey")).toString(),
                    QStringLiteral("users.bench.example")};
            return;
        }
    }
    ~StandIn() {
        process.terminate();
        process.waitForFinished(30000);
    }
    QProcess process;
    social::BackendSettings settings;
};

void BM_FullUploadAgainstStandIn(benchmark::State& state) {
    StandIn standIn;
    if (standIn.settings.url.isEmpty()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    RealScheduler clock;
    MemoryCredentialStore credentials;
    KeyValueStore store;
    social::SupabaseProvider provider{standIn.settings, clock, credentials};
    social::SupabaseAccountBackend accountBackend{provider, credentials};
    social::SocialAccount account{accountBackend, store, credentials};
    social::SupabaseDeviceBackend backend{provider};
    social::SocialDevices devices{backend, store};
    socialsync::SocialSync sync{devices, backend, store, clock};
    rig::RigState rig = linkedRig();
    const auto made = runTask(account.createAccount());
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
