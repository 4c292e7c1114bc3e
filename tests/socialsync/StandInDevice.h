#pragma once

#include "SyncFixture.h"
#include "runtime/CredentialStore.h"
#include "runtime/RealScheduler.h"
#include "social/SocialAccount.h"
#include "social/SupabaseAccountBackend.h"
#include "social/SupabaseDeviceBackend.h"
#include "social/StandInProcess.h"
#include "social/SupabaseProvider.h"

#include <QFile>
#include <QProcess>

namespace vorpin::test {

// One installation of the application against the stand-in, over the shared client: its own
// store, credentials and account, and its rig services. Tasks run on the real clock.
struct StandInDevice {
    explicit StandInDevice(const social::BackendSettings& settings) : provider(settings, scheduler, credentials) {}

    template <class T> T run(QCoro::Task<T> task) { return finishOnRealClock(std::move(task)); }

    RealScheduler scheduler;
    MemoryCredentialStore credentials;
    KeyValueStore store;
    social::SupabaseProvider provider;
    social::SupabaseAccountBackend accountBackend{provider, credentials};
    social::SocialAccount account{accountBackend, store, credentials};
    social::SupabaseDeviceBackend backend{provider};
    social::SocialDevices devices{backend, store};
    socialsync::SocialSync sync{devices, backend, store, scheduler};
};

// A tool of the PostgreSQL client run against the stand-in's cluster (through its private
// socket) as the database's owner; its standard output.
inline QString standInDatabase(const QString& dataDir, const QString& tool, QStringList args) {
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
