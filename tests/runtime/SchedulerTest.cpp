/*
 * Exercises the scheduling layer. VirtualScheduler moves time only when advance is called and runs
 * due timers in order, so coroutines that sleep on a Scheduler can be stepped exactly.
 * RealScheduler is driven through a QEventLoop with short real waits. Completion hands a waiting
 * coroutine either one value or a timeout, and spawn starts a QCoro task detached and reports when
 * it ends, even if it throws.
 */
#include "runtime/Completion.h"
#include "runtime/RealScheduler.h"
#include "runtime/Spawn.h"
#include "runtime/VirtualScheduler.h"

#include <QEventLoop>
#include <gtest/gtest.h>

#include <vector>

using namespace vorpin;

TEST(VirtualScheduler, RunsTimersInDueOrderAndOnlyWhenDue) {
    VirtualScheduler clock;
    std::vector<int> fired;
    clock.callAfter(300, [&] { fired.push_back(3); });
    clock.callAfter(100, [&] { fired.push_back(1); });
    clock.callAfter(100, [&] { fired.push_back(2); }); // same time: order of arming
    const auto cancelled = clock.callAfter(200, [&] { fired.push_back(99); });
    clock.cancel(cancelled);

    // Worked times: after 99 ms nothing is due. At 100 both 100 ms timers run in arming order.
    // Advancing to 1100 runs the 300 ms timer, while the cancelled 200 ms timer never runs.
    clock.advance(99);
    EXPECT_TRUE(fired.empty());
    clock.advance(1);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    clock.advance(1000);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clock.nowMs(), 1100);
}

TEST(VirtualScheduler, TimersArmedWhileAdvancingRunInTheSameAdvance) {
    VirtualScheduler clock;
    std::vector<qint64> at;
    clock.callAfter(10, [&] {
        at.push_back(clock.nowMs());
        clock.callAfter(10, [&] { at.push_back(clock.nowMs()); });
    });
    // The first timer fires at 10 and arms one for 20, which still lies inside the 25 ms advance,
    // so both run.
    clock.advance(25);
    EXPECT_EQ(at, (std::vector<qint64>{10, 20}));
}

namespace {

// Records the time of each attempt and then sleeps 1000, 2000 and 3000 ms in turn, so the attempts
// land at 0, 1000 and 3000.
QCoro::Task<> retryLoop(Scheduler& clock, std::vector<qint64>& attempts) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        attempts.push_back(clock.nowMs());
        co_await clock.sleep(1000 * attempt);
    }
}

QCoro::Task<std::optional<int>> waitWithLimit(Completion<int> done, Scheduler& clock, qint64 ms) {
    co_return co_await done.waitFor(clock, ms);
}

} // namespace

TEST(VirtualScheduler, CoroutineSleepsOnVirtualTime) {
    VirtualScheduler clock;
    std::vector<qint64> attempts;
    // spawn runs the coroutine up to its first sleep, so attempt 1 is already recorded at time 0.
    spawn(retryLoop(clock, attempts), QStringLiteral("retry"));
    clock.advance(999);
    EXPECT_EQ(attempts, (std::vector<qint64>{0}));
    clock.advance(1);
    // The step to 1000 records attempt 2, and the next 2000 ms reach 3000, where attempt 3 is
    // recorded.
    clock.advance(2000);
    EXPECT_EQ(attempts, (std::vector<qint64>{0, 1000, 3000}));
}

// Runs the event loop until `when` has been armed on clock and fired (a real, short wait).
void runUntilFired(RealScheduler& clock, qint64 when) {
    QEventLoop loop;
    // The quit timer is armed after the timers under test and falls due later, so those timers get
    // their turn before the loop ends.
    clock.callAfter(when, [&] { loop.quit(); });
    loop.exec();
}

TEST(RealScheduler, FiresOnceEachCancelledNeverAndACancelOfAFiredIdTouchesNoNewerTimer) {
    RealScheduler clock;
    std::vector<int> fired;
    Scheduler::TimerId second = 0;
    // Both 0 ms timers are due together. The first one runs, cancels the second before it can run,
    // and arms a third, which must still fire.
    clock.callAfter(0, [&] {
        fired.push_back(1);
        clock.cancel(second); // due at the same time, not yet run
        clock.callAfter(0, [&] { fired.push_back(3); });
    });
    second = clock.callAfter(0, [&] { fired.push_back(99); });
    // Cancelled before the loop ever runs, so it never fires.
    const auto cancelledEarly = clock.callAfter(1, [&] { fired.push_back(98); });
    clock.cancel(cancelledEarly);
    runUntilFired(clock, 10);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));

    // Qt hands out the ids of finished timers again: cancelling a fired one must not stop a new one.
    const auto done = clock.callAfter(0, [&] { fired.push_back(4); });
    runUntilFired(clock, 5);
    clock.callAfter(0, [&] { fired.push_back(5); });
    // done has already fired, and its id may now belong to the timer that pushes 5, so this cancel
    // must leave that timer running.
    clock.cancel(done);
    runUntilFired(clock, 5);
    EXPECT_EQ(fired, (std::vector<int>{1, 3, 4, 5}));
}

TEST(Completion, DeliversTheFirstValueAndIgnoresLaterOnes) {
    VirtualScheduler clock;
    Completion<int> done;
    std::optional<int> got;
    bool finished = false;
    auto waiter = [&]() -> QCoro::Task<> {
        got = co_await waitWithLimit(done, clock, 500);
        finished = true;
    };
    spawn(waiter(), QStringLiteral("wait"));
    EXPECT_FALSE(finished);
    // The waiter resumes inside the first complete call, so finished is true at once; the second
    // value is dropped.
    done.complete(7);
    done.complete(8);
    EXPECT_TRUE(finished);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(clock.pendingCount(), 0u) << "the time limit is cancelled once the value arrives";
}

TEST(Completion, TimesOutAndDropsALateValue) {
    VirtualScheduler clock;
    Completion<int> done;
    std::optional<int> got = 1;
    bool finished = false;
    auto waiter = [&]() -> QCoro::Task<> {
        got = co_await waitWithLimit(done, clock, 500);
        finished = true;
    };
    spawn(waiter(), QStringLiteral("wait"));
    // The 500 ms limit is reached at 499 + 1, and the waiter resumes with nullopt.
    clock.advance(499);
    EXPECT_FALSE(finished);
    clock.advance(1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(got, std::nullopt);
    // A value that arrives after the timeout is not accepted, so isDone stays false.
    done.complete(3); // must not resume a finished coroutine
    EXPECT_FALSE(done.isDone());
}

TEST(Spawn, LogsAnEscapingExceptionAndStillReportsDone) {
    bool done = false;
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
    };
    // The exception stays inside the spawned task and never reaches the test, and the done
    // callback still runs.
    spawn(failing(), QStringLiteral("failing"), [&] { done = true; });
    EXPECT_TRUE(done);
}
