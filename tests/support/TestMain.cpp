#include <QCoreApplication>

#include <gtest/gtest.h>

// Coroutines still suspended on a virtual timer when a test ends (a reconnect loop waiting for
// its next attempt) are reclaimed by the process exit, not leaked; leak reports would be noise.
// Address and undefined-behaviour checks stay on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

// Tests may create QObjects and timers; they need an application object but no display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
