/*
 * Exercises SingleInstance over temporary folders. acquire claims a folder for one running copy,
 * and listen lets the holder take raise requests on a local socket. raiseRunning is how a later
 * copy asks the holder to come forward. The tests call acquire, then listen on the holder, then
 * raiseRunning from the other copy.
 */
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorpin {
namespace {

// Pumps the event loop in 5 ms slices until the condition holds or 10 seconds pass, so socket
// traffic between two objects in this one process gets delivered.
void processUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SingleInstance, ASecondCopyOnTheFolderRaisesTheFirstInstead) {
    QTemporaryDir dir;
    // Held by pointer so it can be destroyed midway, which frees the folder.
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_TRUE(first->acquire());
    int raised = 0;
    ASSERT_TRUE(first->listen([&raised] { ++raised; }));

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire()) << "the folder is taken while the first copy runs";
    EXPECT_TRUE(second.raiseRunning());
    processUntil([&] { return raised == 1; });
    EXPECT_EQ(raised, 1);

    // Another folder is another copy's.
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.acquire());

    // Once the first has gone, the folder is free; also after a crash, which leaves its lock
    // (naming a process that no longer runs) and its socket file behind.
    const QString socketPath = first->socketPath();
    first.reset();
    // The lock holds a process id, a program name and this machine's host name, one per line, as
    // the holder writes it.
    QFile lock(dir.filePath(QStringLiteral(".lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("4194000\nvorpin-controller\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QFile leftover(socketPath);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance third(dir.path());
    EXPECT_TRUE(third.acquire());
    EXPECT_TRUE(third.listen([] {})) << "a socket file left behind does not block listening";
}

TEST(SingleInstance, NoAnswerIsReportedAndLongFolderNamesStillWork) {
    QTemporaryDir parent;
    // A 120-character folder name makes a socket path inside the folder too long, so socketPath
    // has to point somewhere else.
    const QString deep = parent.filePath(QString(120, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(deep));
    SingleInstance holder(deep);
    ASSERT_TRUE(holder.acquire());
    EXPECT_FALSE(holder.socketPath().startsWith(deep)) << "too long for a socket path";

    SingleInstance late(deep);
    ASSERT_FALSE(late.acquire());
    QElapsedTimer clock;
    clock.start();
    // raiseRunning is given a 300 ms limit here, and the 2 s bound checks that it gives up rather
    // than hanging.
    EXPECT_FALSE(late.raiseRunning(300)) << "nobody listens yet";
    EXPECT_LT(clock.elapsed(), 2000);

    int raised = 0;
    ASSERT_TRUE(holder.listen([&raised] { ++raised; }));
    EXPECT_TRUE(late.raiseRunning());
    processUntil([&] { return raised == 1; });
    EXPECT_EQ(raised, 1);
}

} // namespace
} // namespace vorpin
