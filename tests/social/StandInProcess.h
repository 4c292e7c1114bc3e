#pragma once

#include "social/BackendSettings.h"
#include "support/TaskProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace vorpin::test {

// The backend stand-in (backend/local, Node) on a free loopback port from a clean database;
// its cluster lives in <VORPIN_BACKEND_CPP_DATA or backend/.data>/<folder> (cpp-social unless told) between runs, so
// that tests that run at the same time each have their own. Stopped with the object.
class StandInProcess {
public:
    explicit StandInProcess(const QString& folder = QStringLiteral("cpp-social")) {
        const QString backend = QDir(QStringLiteral(VORPIN_TEST_FIXTURES "/../../backend")).absolutePath();
        data_ =
            QDir(qEnvironmentVariable("VORPIN_BACKEND_CPP_DATA", backend + QStringLiteral("/.data"))).filePath(folder);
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

// Runs a task to its end on the real clock (the stand-in answers in real time), at most 30 s.
template <class T> T finishOnRealClock(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    QElapsedTimer waited;
    waited.start();
    while (!probe.done() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!probe.done())
        throw std::runtime_error("no answer within 30 s");
    return probe.value();
}

} // namespace vorpin::test
