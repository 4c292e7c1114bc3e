/*
 * Runs tar as a child process and awaits its exit through a Completion that the process's signals
 * fill in. waitFor gives an empty value once limitMs passes.
 */
#include "update/ArchiveUnpack.h"

#include "runtime/Completion.h"

#include <QProcess>

#include <memory>

namespace vorpin::update {

QCoro::Task<Status> unpackArchive(Scheduler& scheduler, QString archive, QString folder, qint64 limitMs, QString tar) {
    const auto failed = [] { return Status::fail(QStringLiteral("The update could not be unpacked")); };
    // Deleted later: a signal may still be on its way when the wait ends.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> process(new QProcess, [](QProcess* p) {
        p->disconnect();
        if (p->state() != QProcess::NotRunning)
            p->kill();
        p->deleteLater();
    });
    Completion<bool> exited;
    QObject::connect(process.get(), &QProcess::finished, process.get(),
                     [exited](int code, QProcess::ExitStatus status) {
                         // Only a normal exit with code 0 succeeds; a crash or a nonzero code
                         // fails.
                         exited.complete(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [exited](QProcess::ProcessError error) {
        // Only a failure to start completes the wait here; other errors are left to finished or to
        // the time limit.
        if (error == QProcess::FailedToStart)
            exited.complete(false);
    });
    process->start(tar, {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), folder});
    const std::optional<bool> succeeded = co_await exited.waitFor(scheduler, limitMs);
    // An empty value means the limit passed, which fails like a tar failure.
    co_return succeeded.value_or(false) ? Status::ok() : failed();
}

} // namespace vorpin::update
