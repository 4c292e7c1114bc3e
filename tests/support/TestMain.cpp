#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests may create QObjects and timers; they need an application object but no display.
// Leak checking is on (see lsan.supp for the only frames it may leave out).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
