#pragma once

#include "runtime/Result.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace vorpin {

// Secrets (session, recovery code) live only in the operating system's credential store.
// read() yields nullopt when no entry exists; a failure of the store itself is an error.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<Result<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QString secret) = 0;
    virtual QCoro::Task<Status> remove(QString key) = 0;
};

// The system store through qtkeychain (Secret Service on Linux, Keychain on macOS), with the
// library's plain-text fallback switched off.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service);
    QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
    QCoro::Task<Status> write(QString key, QString secret) override;
    QCoro::Task<Status> remove(QString key) override;

private:
    QString service_;
};

// In-memory double for tests.
class MemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
    QCoro::Task<Status> write(QString key, QString secret) override;
    QCoro::Task<Status> remove(QString key) override;

    QString failWith; // when set, every call fails with this text
    QHash<QString, QString> entries;
};

} // namespace vorpin
