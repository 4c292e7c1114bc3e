#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

// Runs the GUI thread's events until done() holds (network replies arrive through them).
inline void processUntil(const std::function<bool()>& done, const char* what = "the condition") {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        ASSERT_LT(clock.elapsed(), 15000) << "timed out waiting for " << what;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
