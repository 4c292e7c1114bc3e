#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests may create QObjects and timers; they need an application object but no display.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
