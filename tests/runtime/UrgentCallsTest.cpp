/*
 * Checks UrgentCalls. A call posted from another thread runs on the object's own thread during the
 * next event processing, ahead of a queued call that was posted earlier. Calls still waiting when
 * the object is destroyed are dropped.
 */
#include "runtime/UrgentCalls.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace vorpin;

TEST(UrgentCalls, RunOnTheOwningThreadAheadOfEventsAlreadyWaiting) {
    UrgentCalls calls;
    std::vector<QString> order;
    // Queued before the urgent post, so the expected order shows the urgent call jumping ahead of
    // it.
    QMetaObject::invokeMethod(&calls, [&order] { order.push_back(QStringLiteral("queued first")); }, Qt::QueuedConnection);
    std::thread other([&calls, &order] {
        calls.post([&order, owner = QThread::currentThread()] {
            EXPECT_NE(QThread::currentThread(), owner);
            order.push_back(QStringLiteral("urgent"));
        });
    });
    other.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("urgent"), QStringLiteral("queued first")}));
}

TEST(UrgentCalls, CallsStillWaitingWhenTheObjectGoesNeverRun) {
    bool ran = false;
    {
        UrgentCalls calls;
        // The object is destroyed before any events are processed, so the posted call never gets a
        // chance to run.
        calls.post([&ran] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
