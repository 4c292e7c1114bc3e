#pragma once

#include "social/BackendSettings.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The project's local backend stand-in, started by the test run from a clean database
// (backend/local/main.js; see docs/backend.md). The client reaches it through the settings
// file it writes, as `make run` does.
class StandIn {
public:
    static StandIn& instance();

    bool start(const QStringList& extraArgs = {});
    void stop();
    // Moves the stand-in's clock forward (its test hook): tokens age without waiting.
    bool advanceClock(qint64 seconds);

    // url, anon key and login domain, read from the stand-in's settings file.
    vorpin::social::BackendSettings settings;
    QString serviceKey;
    QString failure; // why start() failed

private:
    std::unique_ptr<QProcess> process_;
};
