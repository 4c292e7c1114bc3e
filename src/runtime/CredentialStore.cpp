/*
 * Implements the credential store over qtkeychain jobs and over an in-memory map. Each keychain
 * method creates a job for the service, sets its key and data, and awaits runJob. runJob turns the
 * job's finished signal into a JobOutcome through a Completion. The method then maps the job's
 * error code to a Result or Status. Each method of the memory store checks failWith before
 * touching its entries.
 */
#include "runtime/CredentialStore.h"

#include "runtime/Completion.h"

#include <qt6keychain/keychain.h>

namespace vorpin {
namespace {

struct JobOutcome {
    QKeychain::Error error;
    QString errorText;
    QString secret;
};

// Runs a configured qtkeychain job and waits for its single finished signal.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job) {
    // With auto-delete the job frees itself after finishing, so the job created with new by each
    // caller is not leaked.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    Completion<JobOutcome> done;
    // The job is also the connection's context, so the connection ends with the job; the lambda
    // holds a copy of done that shares its state.
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) {
        // Write and delete jobs are not read jobs, so the cast yields null and their secret is
        // empty.
        auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished);
        done.complete({finished->error(), finished->errorString(), read ? read->textData() : QString()});
    });
    // Started only after the connection exists, so the finished signal cannot be missed.
    job->start();
    co_return co_await done;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

QCoro::Task<Result<std::optional<QString>>> KeychainCredentialStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job);
    // A missing entry is not a failure: the read succeeds with no value.
    if (outcome.error == QKeychain::EntryNotFound)
        co_return Result<std::optional<QString>>::ok(std::nullopt);
    if (outcome.error != QKeychain::NoError)
        co_return Result<std::optional<QString>>::fail(outcome.errorText);
    co_return Result<std::optional<QString>>::ok(outcome.secret);
}

QCoro::Task<Status> KeychainCredentialStore::write(QString key, QString secret) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(secret);
    const JobOutcome outcome = co_await runJob(job);
    co_return outcome.error == QKeychain::NoError ? Status::ok() : Status::fail(outcome.errorText);
}

QCoro::Task<Status> KeychainCredentialStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job);
    // Removing an entry that does not exist also succeeds, so removing twice gives ok both times.
    const bool ok = outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound;
    co_return ok ? Status::ok() : Status::fail(outcome.errorText);
}

QCoro::Task<Result<std::optional<QString>>> MemoryCredentialStore::read(QString key) {
    // The failure is returned before the entries are read, and the write and remove below do the
    // same, so a failing store never changes its entries.
    if (!failWith.isEmpty())
        co_return Result<std::optional<QString>>::fail(failWith);
    auto it = entries.constFind(key);
    co_return Result<std::optional<QString>>::ok(it == entries.constEnd() ? std::nullopt : std::optional<QString>(*it));
}

QCoro::Task<Status> MemoryCredentialStore::write(QString key, QString secret) {
    if (!failWith.isEmpty())
        co_return Status::fail(failWith);
    entries.insert(key, secret);
    co_return Status::ok();
}

QCoro::Task<Status> MemoryCredentialStore::remove(QString key) {
    if (!failWith.isEmpty())
        co_return Status::fail(failWith);
    entries.remove(key);
    co_return Status::ok();
}

} // namespace vorpin
