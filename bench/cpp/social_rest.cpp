// The backend client's own cost per REST call: building the request, sending it through Qt's
// network stack and parsing the answer, beyond the server's time. A loopback server answers
// every call at once with the same 20 rows; the floor is a bare QNetworkAccessManager GET of the
// same answer, timed in the same loop, so the difference is what the client adds.
#include "runtime/CredentialStore.h"
#include "runtime/VirtualScheduler.h"
#include "social/SupabaseClient.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace vorpin;
using namespace vorpin::social;

namespace {

// Twenty rigs as the devices read returns them.
std::string devicesBody() {
    QJsonArray rows;
    for (int i = 0; i < 20; ++i)
        rows.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("0b0c6e1c-5f1e-4a55-9d3c-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {QStringLiteral("device_type"), i % 2 ? QStringLiteral("switchgo") : QStringLiteral("switch2")},
            {QStringLiteral("nickname"), QStringLiteral("Rig number %1").arg(i)},
            {QStringLiteral("share_code"), QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYX")},
            {QStringLiteral("profiles_updated_at"), QStringLiteral("2026-12-16T10:00:00.123456+00:00")},
            {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00+00:00")},
            {QStringLiteral("device_stats"),
             QJsonObject{{QStringLiteral("total_cycles"), 1200 + i}, {QStringLiteral("total_seconds"), 86400 + i}}}});
    return QJsonDocument(rows).toJson(QJsonDocument::Compact).toStdString();
}

struct LoopbackServer {
    LoopbackServer() {
        // Headers and body leave as two writes: with Nagle's algorithm the body would wait for the
        // client's delayed ACK (40 ms on Linux), and that wait, not the client, would be the figure.
        server.set_tcp_nodelay(true);
        server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json; charset=utf-8");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~LoopbackServer() {
        server.stop();
        thread.join();
    }
    httplib::Server server;
    std::string body = devicesBody();
    int port = 0;
    std::thread thread;
};

template <class Done> void runUntil(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QCoro::Task<> readDevices(SupabaseClient& client, bool& ok) {
    const BackendResponse response =
        co_await client.from(QStringLiteral("devices"))
            .select(QStringLiteral("id, device_type, nickname, share_code, profiles_updated_at, created_at, "
                                   "device_stats(total_cycles, total_seconds)"))
            .eq(QStringLiteral("user_id"), QStringLiteral("6a1d2f1e-0000-4000-8000-000000000001"))
            .order(QStringLiteral("created_at"))
            .execute();
    ok = response.ok() && response.data.toArray().size() == 20;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RestCallOverFloor(benchmark::State& state) {
    LoopbackServer server;
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
    VirtualScheduler scheduler;
    MemoryCredentialStore credentials;
    SupabaseClient client({url, QStringLiteral("anon.key.for.the.bench"), {}}, scheduler, credentials);
    QNetworkAccessManager floorNetwork;
    QNetworkRequest floorRequest(QUrl(url + QStringLiteral("/rest/v1/devices?select=*")));
    floorRequest.setRawHeader("apikey", "anon.key.for.the.bench");
    floorRequest.setRawHeader("Authorization", "Bearer anon.key.for.the.bench");

    std::vector<double> floorUs;
    std::vector<double> clientUs;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        QNetworkReply* reply = floorNetwork.get(floorRequest);
        runUntil([reply] { return reply->isFinished(); });
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
        floorUs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);

        clock.start();
        bool ok = false;
        bool done = false;
        const auto call = [&]() -> QCoro::Task<> {
            co_await readDevices(client, ok);
            done = true;
        };
        QCoro::Task<> task = call();
        runUntil([&] { return done; });
        clientUs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
        if (!ok)
            state.SkipWithError("the client's call failed");
    }
    const double floor = median(floorUs);
    const double total = median(clientUs);
    state.counters["floor_us"] = floor;
    state.counters["client_us"] = total;
    state.counters["overhead_us"] = total - floor;
    state.counters["ratio"] = floor > 0 ? total / floor : 0;
}
BENCHMARK(BM_RestCallOverFloor)->Unit(benchmark::kMicrosecond);

// The client's CPU work alone: the request built and the 20-row answer read, no network.
void BM_BuildAndParse(benchmark::State& state) {
    VirtualScheduler scheduler;
    MemoryCredentialStore credentials;
    SupabaseClient client({QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"), {}}, scheduler, credentials);
    const QByteArray body = QByteArray::fromStdString(devicesBody());
    for (auto _ : state) {
        const auto request = client.from(QStringLiteral("devices"))
                                 .select(QStringLiteral("id, device_type, nickname, share_code, profiles_updated_at, "
                                                        "created_at, device_stats(total_cycles, total_seconds)"))
                                 .eq(QStringLiteral("user_id"), QStringLiteral("6a1d2f1e-0000-4000-8000-000000000001"))
                                 .order(QStringLiteral("created_at"))
                                 .request();
        benchmark::DoNotOptimize(request);
        benchmark::DoNotOptimize(readRestAnswer(200, body, false, false));
    }
}
BENCHMARK(BM_BuildAndParse)->Unit(benchmark::kMicrosecond);

} // namespace
