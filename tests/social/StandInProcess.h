#pragma once

#include "social/BackendSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace vorpin::test {

// The backend stand-in (backend/local, Node) on a free loopback port from a clean database;
// its cluster lives in backend/.data/cpp-social between runs. Stopped with the object.
class StandInProcess {
public:
    StandInProcess() {
        const QString backend = QDir(QStringLiteral(VORPIN_TEST_FIXTURES "/../../backend")).absolutePath();
        const QString data =
            qEnvironmentVariable("VORPIN_BACKEND_CPP_DATA", backend + QStringLiteral("/.data/cpp-social"));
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

private:
    QProcess process_;
    social::BackendSettings settings_;
    QString error_;
};

} // namespace vorpin::test
