#pragma once

#include "runtime/CredentialStore.h"
#include "runtime/KeyValueStore.h"
#include "runtime/RealScheduler.h"
#include "runtime/Spawn.h"
#include "social/BackendSettings.h"
#include "social/SocialAccount.h"
#include "social/SupabaseAccountBackend.h"
#include "social/SupabaseProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vorpin::test {

// The backend stand-in (backend/local, Node) on a free loopback port from a clean database;
// its cluster lives in backend/.data/<folder> between runs. Stopped with the object. Tests that
// may run at the same time need folders of their own: a stand-in starting on a folder stops the
// database server it finds running there.
class StandInProcess {
public:
    explicit StandInProcess(const QString& folder) {
        const QString backend = QDir(QStringLiteral(VORPIN_TEST_FIXTURES "/../../backend")).absolutePath();
        const QString root = qEnvironmentVariable("VORPIN_BACKEND_CPP_DATA", backend + QStringLiteral("/.data"));
        data_ = root + u'/' + folder;
        const QString& data = data_;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("node"),
                       {backend + QStringLiteral("/local/main.js"), QStringLiteral("--data"), data,
                        QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fresh"),
                        QStringLiteral("--password-cost"), QStringLiteral("4")});
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        const QRegularExpression ready(QStringLiteral("ready (\\S+)"));
        while (waited.elapsed() < 120000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(1000);
            out += process_.readAllStandardOutput();
            const auto match = ready.match(QString::fromUtf8(out));
            if (!match.hasMatch())
                continue;
            QFile secrets(data + QStringLiteral("/secrets.json"));
            if (!secrets.open(QIODevice::ReadOnly))
                break;
            const QJsonObject keys = QJsonDocument::fromJson(secrets.readAll()).object();
            settings_ = {match.captured(1), keys.value(QStringLiteral("anonKey")).toString(),
                         QStringLiteral("users.test.example")};
            return;
        }
        error_ = QStringLiteral("the stand-in did not start: ") + QString::fromUtf8(out);
    }
    ~StandInProcess() {
        process_.terminate();
        process_.waitForFinished(30000);
    }

    bool running() const { return !settings_.url.isEmpty(); }
    const QString& error() const { return error_; }
    const social::BackendSettings& settings() const { return settings_; }
    // The stand-in's data folder (its cluster's socket is in there, or in the folder it records).
    const QString& dataDir() const { return data_; }

private:
    QProcess process_;
    QString data_;
    social::BackendSettings settings_;
    QString error_;
};

// Runs a task on the real event loop until it ends: the stand-in answers on the real clock.
// Throws when it takes longer than limitMs, so that a lost answer fails instead of hanging.
template <class T> T awaitOnRealClock(QCoro::Task<T> task, int limitMs = 30000) {
    auto out = std::make_shared<std::optional<T>>();
    vorpin::spawn([](QCoro::Task<T> t,
                     std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> { *o = co_await t; }(std::move(task), out),
                  QStringLiteral("stand-in call"));
    QElapsedTimer waited;
    waited.start();
    while (!*out && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!*out)
        throw std::runtime_error("no answer from the stand-in in time");
    return std::move(**out);
}

// One device on the stand-in: its own credential store, storage and client.
struct StandInDevice {
    explicit StandInDevice(const social::BackendSettings& settings) : provider(settings, scheduler, credentials) {}
    template <class T> T run(QCoro::Task<T> task) { return awaitOnRealClock(std::move(task)); }

    RealScheduler scheduler;
    MemoryCredentialStore credentials;
    KeyValueStore store;
    social::SupabaseProvider provider;
    social::SupabaseAccountBackend accountBackend{provider, credentials};
    social::SocialAccount account{accountBackend, store, credentials};
};

// A tool of the PostgreSQL client (pg_dump, psql) run against the stand-in's cluster through its
// private socket, as the database's owner; its standard output.
inline QString standInDatabase(const QString& dataDir, const QString& tool, const QStringList& args) {
    QFile record(dataDir + QStringLiteral("/cluster-home"));
    const QString home = record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()).trimmed() : dataDir;
    QProcess client;
    client.start(tool, QStringList{QStringLiteral("-h"), home + QStringLiteral("/run"), QStringLiteral("-p"),
                                   QStringLiteral("5432"), QStringLiteral("-U"), QStringLiteral("postgres")} +
                           args + QStringList{QStringLiteral("vorpin")});
    client.waitForFinished(60000);
    return QString::fromUtf8(client.readAllStandardOutput());
}

} // namespace vorpin::test
