#include "settings/DBusNotifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace vorpin::settings;

namespace {

// The calls the stand-in notification service logged (its -l file).
QString loggedCalls() {
    QFile log(qEnvironmentVariable("VORPIN_NOTIFICATION_LOG"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

template <class Done> bool waitUntil(Done done) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (done())
            return true;
    }
    return false;
}

bool waitForLog(const QString& text) {
    return waitUntil([&text] { return loggedCalls().contains(text); });
}

} // namespace

// Runs only under scripts/test-notifications.sh, which starts a private session bus with a
// stand-in notification service.
TEST(DBusNotifierOnSessionBus, SendsTitleBodyIconAndReplacesThePreviousOne) {
    if (qEnvironmentVariableIsEmpty("VORPIN_NOTIFICATION_LOG"))
        GTEST_SKIP() << "needs the stand-in notification service";
    DBusNotifier notifier(QStringLiteral("Vorpin Switch Controller"), QStringLiteral("com.vorpin.dabber.desktop"));
    notifier.showLowBattery(QStringLiteral("Low battery"), QStringLiteral("Your Switch is at 20% battery remaining."));
    ASSERT_TRUE(waitForLog(QStringLiteral("Your Switch is at 20% battery remaining.")));
    const QString first = loggedCalls();
    EXPECT_TRUE(first.contains(
        QStringLiteral("Notify \"Vorpin Switch Controller\" 0 \"com.vorpin.dabber.desktop\" \"Low battery\"")))
        << first.toStdString();
    // The service answers with the notification's id: the next one replaces it.
    ASSERT_TRUE(waitUntil([&notifier] { return notifier.lastNotificationId() != 0; }));
    notifier.showLowBattery(QStringLiteral("Low battery"), QStringLiteral("Your Switch is at 15% battery remaining."));
    ASSERT_TRUE(waitForLog(QStringLiteral("Your Switch is at 15% battery remaining.")));
    EXPECT_TRUE(
        loggedCalls().contains(QStringLiteral("Notify \"Vorpin Switch Controller\" 1 \"com.vorpin.dabber.desktop\"")))
        << loggedCalls().toStdString();
}

// Without a bus the warning is dropped at once: nothing is queued that could answer later and
// make the next notification replace one that was never shown.
TEST(DBusNotifier, WithoutABusNothingIsSentOrAnswered) {
    QDBusConnection none(QStringLiteral("vorpin-no-such-bus"));
    ASSERT_FALSE(none.isConnected());
    DBusNotifier notifier(QStringLiteral("app"), QStringLiteral("icon"), none);
    notifier.showLowBattery(QStringLiteral("Low battery"), QStringLiteral("body"));
    notifier.showLowBattery(QStringLiteral("Low battery"), QStringLiteral("body"));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifier.lastNotificationId(), 0u);
}
