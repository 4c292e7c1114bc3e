/*
 * Drives CleaningAssist on virtual time, with rig actions that only log their name and finish at
 * once. Starting a clean moves it to HeatingUp. A report of 200 °F begins a 30 s countdown that
 * ticks once a second, and when the countdown ends the rig is stopped and the phase becomes
 * Complete. cancel stops the rig and the countdown together, and close has no effect while
 * cleaning.
 */
#include "settings/CleaningAssist.h"

#include "runtime/VirtualScheduler.h"
#include "support/TaskProbe.h"

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::settings;
using Phase = CleaningAssist::Phase;

namespace {

// Logs the call and completes without suspending, so tasks built on it finish inside the call that
// started them.
QCoro::Task<bool> written(std::vector<QString>& log, QString what) {
    log.push_back(std::move(what));
    co_return true;
}

struct CleaningFixture : ::testing::Test {
    VirtualScheduler clock;
    std::vector<QString> rigCalls;
    bool connected = true;
    int temperature = 70;
    CleaningAssist cleaning{clock,
                            {.startClean = [this] { return written(rigCalls, QStringLiteral("start")); },
                             .stopClean = [this] { return written(rigCalls, QStringLiteral("stop")); },
                             .connected = [this] { return connected; },
                             .temperature = [this] { return temperature; }}};

    // TaskProbe is checked straight away because the rig actions never suspend, and start must
    // report success.
    void start() {
        TaskProbe<bool> probe(cleaning.start());
        ASSERT_TRUE(probe.done());
        ASSERT_TRUE(probe.value());
    }
};

} // namespace

TEST_F(CleaningFixture, WaitsFor200FHoweverLongThenCountsDown30SecondsAndStopsTheRig) {
    start();
    EXPECT_EQ(cleaning.phase(), Phase::HeatingUp);
    EXPECT_TRUE(cleaning.cleaning());
    // Three minutes below 200 °F arm no timer, so the heat-up has no time limit.
    for (int t : {120, 180, 199}) {
        clock.advance(60000);
        cleaning.onTemperature(t);
    }
    EXPECT_EQ(cleaning.phase(), Phase::HeatingUp);
    EXPECT_EQ(clock.pendingCount(), 0u) << "no countdown before 200 °F";
    // Worked count: 30 at 200 °F, 29 after 1 s and 1 after 29 s. The stop goes to the rig only on
    // the 30th second.
    cleaning.onTemperature(200);
    EXPECT_EQ(cleaning.remaining(), 30);
    cleaning.onTemperature(230); // later reports do not restart it
    clock.advance(1000);
    EXPECT_EQ(cleaning.remaining(), 29);
    clock.advance(28000);
    EXPECT_EQ(cleaning.remaining(), 1);
    EXPECT_EQ(rigCalls, std::vector<QString>{QStringLiteral("start")});
    clock.advance(1000);
    EXPECT_EQ(cleaning.phase(), Phase::Complete);
    EXPECT_FALSE(cleaning.cleaning());
    EXPECT_EQ(rigCalls, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("stop")}));
    cleaning.close();
    EXPECT_EQ(cleaning.phase(), Phase::Idle);
}

TEST_F(CleaningFixture, AChamberAlreadyHotStartsTheCountdownAtOnce) {
    // The temperature read at start is already above 200, so start skips HeatingUp.
    temperature = 240;
    start();
    EXPECT_EQ(cleaning.phase(), Phase::CountingDown);
}

TEST_F(CleaningFixture, CancelStopsTheRigAndTheCountdownAndCloseIsRefusedWhileCleaning) {
    start();
    cleaning.onTemperature(205);
    clock.advance(5000);
    // Closing during the countdown is ignored.
    cleaning.close();
    EXPECT_EQ(cleaning.phase(), Phase::CountingDown) << "the dialog cannot be closed while cleaning";
    TaskProbe<void> cancel(cleaning.cancel());
    EXPECT_TRUE(cancel.done());
    EXPECT_EQ(cleaning.phase(), Phase::Idle);
    EXPECT_EQ(cleaning.remaining(), std::nullopt);
    // A minute later no second stop has been sent, which shows that cancel also removed the
    // countdown timer.
    clock.advance(60000);
    EXPECT_EQ(rigCalls, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("stop")}));
}

TEST_F(CleaningFixture, StartIsRefusedWithoutARig) {
    connected = false;
    // While no rig is connected, toJson reports canStart as false and start returns false without
    // calling the rig.
    EXPECT_FALSE(cleaning.toJson().value(QStringLiteral("canStart")).toBool());
    TaskProbe<bool> probe(cleaning.start());
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.value());
    EXPECT_TRUE(rigCalls.empty());
}
