// Cost of the rig link's hot paths: one status report decoded and published as a partial
// update (with and without turning it into the page's JSON), and one settings frame built.
#include "ble/BleTransport.h"
#include "rig/RigController.h"
#include "runtime/KeyValueStore.h"
#include "runtime/VirtualScheduler.h"
#include "support/RigControllerAccess.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using namespace vorpin;

// The benchmarks never write; every call fails.
class IdleTransport final : public BleTransport {
    static Status no() { return Status::fail(QStringLiteral("idle")); }

public:
    QCoro::Task<Status> initialize() override { co_return no(); }
    QCoro::Task<Status> requestLEScan(QStringList, ScanCallback) override { co_return no(); }
    QCoro::Task<> stopLEScan() override { co_return; }
    QCoro::Task<Result<BleDevice>> requestDevice(QStringList, QStringList) override {
        co_return Result<BleDevice>::fail(QStringLiteral("idle"));
    }
    QCoro::Task<Status> connect(QString, DropCallback, std::optional<int>) override { co_return no(); }
    QCoro::Task<> disconnect(QString) override { co_return; }
    QCoro::Task<QList<BleDevice>> getDevices(QStringList) override { co_return QList<BleDevice>{}; }
    QCoro::Task<Status> startNotifications(QString, QString, QString, NotifyHandler) override { co_return no(); }
    QCoro::Task<Status> stopNotifications(QString, QString, QString) override { co_return no(); }
    QCoro::Task<Status> write(QString, QString, QString, QByteArray) override { co_return no(); }
    QCoro::Task<Result<QByteArray>> read(QString, QString, QString) override {
        co_return Result<QByteArray>::fail(QStringLiteral("idle"));
    }
};

// A linked Switch 2 on current firmware that has reported its five profiles.
struct LinkedRig {
    VirtualScheduler clock;
    KeyValueStore store;
    IdleTransport transport;
    rig::RigController service{clock, store, transport};

    LinkedRig() {
        rig::RigControllerTestAccess::Core core(service);
        core.linkDevice(QStringLiteral("rig-1"), QStringLiteral("switch2"));
        core.resetLink(QStringLiteral("Bench Rig"));
        rig::RigStatePatch patch;
        patch.connected = true;
        patch.linkFirmware = QStringLiteral("V2-261202");
        patch.profileTemps = rig::ProfileValues{{1, 480}, {2, 500}, {3, 520}, {4, 540}, {5, 560}};
        patch.profileModes = rig::ProfileValues{{1, 161}, {2, 177}, {3, 193}, {4, 209}, {5, 225}};
        core.updateState(patch);
    }
};

// Two status reports of a running session that differ in temperature and countdown.
QByteArray statusReport(int temperature, int countdown) {
    const int values[] = {0xA9, 19,        0,   1, 0,  0, 26, 170, 15, 161, temperature >> 8, temperature & 0xFF,
                          15,   countdown, 170, 0, 80, 0, 100};
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

enum class Publish { PatchOnly, JsonText, JsonObject };

void decodeStatusReports(benchmark::State& state, Publish publish) {
    LinkedRig rig;
    qsizetype size = 0;
    rig.service.setStateCallback([&](const rig::RigStatePatch& patch) {
        if (publish == Publish::JsonText)
            size += rig::toJsonText(patch).size();
        else if (publish == Publish::JsonObject)
            size += rig::toJson(patch).size();
    });
    const QByteArray reports[] = {statusReport(455, 30), statusReport(456, 29)};
    rig.service.handleNotificationData(reports[0]); // first report of the link
    std::size_t i = 0;
    for (auto _ : state) {
        rig.service.handleNotificationData(reports[i++ & 1]);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(size);
}

// The observer receives the partial update.
void BM_StatusReportDecodeAndPublish(benchmark::State& state) {
    decodeStatusReports(state, Publish::PatchOnly);
}
// ... and writes it as the JSON text the page receives.
void BM_StatusReportDecodePublishJsonText(benchmark::State& state) {
    decodeStatusReports(state, Publish::JsonText);
}
// ... or builds a QJsonObject of it (for comparison).
void BM_StatusReportDecodePublishJsonObject(benchmark::State& state) {
    decodeStatusReports(state, Publish::JsonObject);
}

void BM_BuildSettingsFrame(benchmark::State& state) {
    LinkedRig rig;
    rig.service.handleNotificationData(statusReport(455, 30));
    for (auto _ : state)
        benchmark::DoNotOptimize(rig::RigControllerTestAccess::Core(rig.service).buildB9(true, 2, {.brightness = 100}));
}

BENCHMARK(BM_StatusReportDecodeAndPublish);
BENCHMARK(BM_StatusReportDecodePublishJsonText);
BENCHMARK(BM_StatusReportDecodePublishJsonObject);
BENCHMARK(BM_BuildSettingsFrame);

} // namespace
