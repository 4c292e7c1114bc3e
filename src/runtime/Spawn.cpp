/*
 * Wraps an unawaited coroutine in a guard that logs any exception under a caller-given label. The
 * guard then runs an optional completion callback.
 */
#include "runtime/Spawn.h"

#include <QDebug>

#include <exception>

namespace vorpin {
namespace {

// The inner task is taken by value, so the guard coroutine owns it for as long as it is suspended.
QCoro::Task<> guarded(QCoro::Task<> task, QString what, std::function<void()> done) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        qWarning().noquote() << "task" << what << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "task" << what << "failed";
    }
    // done runs after a normal finish and after either catch branch alike.
    if (done)
        done();
}

} // namespace

void spawn(QCoro::Task<> task, QString what) {
    guarded(std::move(task), std::move(what), {});
}

void spawn(QCoro::Task<> task, QString what, std::function<void()> done) {
    guarded(std::move(task), std::move(what), std::move(done));
}

} // namespace vorpin
