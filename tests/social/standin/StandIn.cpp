#include "social/standin/StandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "support/EventLoop.h"

#include <gtest/gtest.h>

// A function-local static, so it is built on the first call and shared by the environment and
// every test.
StandIn& StandIn::instance() {
    static StandIn standIn;
    return standIn;
}

bool StandIn::start(const QStringList& extraArgs) {
    stop();
    const QString data = QStringLiteral(VORPIN_STANDIN_DATA);
    QDir().mkpath(data);
    process_ = std::make_unique<QProcess>();
    // Only stdout is captured for the readiness check. Stderr is passed straight through to the
    // test's own stderr.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The cheapest bcrypt cost: the tests make many accounts.
    process_->start(QStringLiteral("node"),
                    QStringList{QStringLiteral(VORPIN_SOURCE_DIR "/backend/local/main.js"), QStringLiteral("--data"),
                                data, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fresh"),
                                QStringLiteral("--password-cost"), QStringLiteral("4"),
                                QStringLiteral("--test-hooks")} +
                        extraArgs);
    // Starting the cluster and applying the migrations takes seconds (a first initdb longer).
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // Output accumulates across reads, so a "ready " split over two reads is still found. Each
    // wait lasts at most 200 ms, so an exited process or the 180000 ms (three minute) limit is
    // noticed promptly.
    while (!out.contains("ready ")) {
        if (process_->state() == QProcess::NotRunning || clock.elapsed() > 180000) {
            failure = QStringLiteral("the stand-in did not start: ") + QString::fromUtf8(out);
            return false;
        }
        process_->waitForReadyRead(200);
        out += process_->readAllStandardOutput();
    }
    QFile settingsFile(data + QStringLiteral("/settings.json"));
    settings = vorpin::social::resolveBackendSettings({}, settingsFile.fileName());
    QFile secrets(data + QStringLiteral("/secrets.json"));
    // Either a missing secrets file or an empty anon key counts as failure, even though "ready "
    // was printed.
    if (!secrets.open(QIODevice::ReadOnly) || settings.anonKey.isEmpty()) {
        failure = QStringLiteral("the stand-in wrote no settings");
        return false;
    }
    serviceKey = QJsonDocument::fromJson(secrets.readAll()).object().value(QStringLiteral("serviceRoleKey")).toString();
    return true;
}

bool StandIn::advanceClock(qint64 seconds) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(vorpin::social::backendAddress(settings, QStringLiteral("/_standin/clock"))));
    request.setRawHeader("apikey", serviceKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QStringLiteral(R"({"advance_seconds":%1})").arg(seconds).toUtf8());
    // Spins the event loop until the reply finishes. The local manager stays in scope for the
    // whole wait.
    processUntil([reply] { return reply->isFinished(); });
    // Only HTTP 200 counts as success. A reply with no status attribute converts to 0 and so
    // reports false.
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete reply;
    return ok;
}

void StandIn::stop() {
    if (!process_)
        return;
    // Asks the process to exit, allows it 30 s before killing it, then waits up to 5 s more so it
    // is gone before the pointer is reset.
    process_->terminate();
    if (!process_->waitForFinished(30000))
        process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
}

namespace {

// One stand-in for the whole run.
class StandInEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(StandIn::instance().start()) << StandIn::instance().failure.toStdString(); }
    void TearDown() override { StandIn::instance().stop(); }
};

// Registers the environment during static initialisation, before the tests run. Google Test takes
// ownership of the object, and the returned pointer is kept only so the call is made.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new StandInEnvironment);

} // namespace
