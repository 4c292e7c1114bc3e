// While Social is off, the application's own Social code makes no backend client at all: no
// client means no name lookup, no socket and no request.
#include "SocialFixture.h"
#include "social/SocialStorage.h"
#include "social/SocialViewModel.h"
#include "social/SupabaseAccountBackend.h"
#include "social/SupabaseProvider.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace vorpin;
using namespace vorpin::social;
using namespace vorpin::test;

TEST_F(SocialFixture, SocialOffMakesNoClientAndSendsNothing) {
    // A backend that counts every connection made to it.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    SupabaseProvider provider({.url = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort()),
                               .anonKey = QStringLiteral("a.b.c"),
                               .loginEmailDomain = QStringLiteral("users.test.example")},
                              clock, credentials);
    SupabaseAccountBackend backend(provider, credentials);
    SocialAccount account(backend, store, credentials);
    SocialViewModel view(account, store, clock,
                         {.configured = [&] { return provider.isSocialConfigured(); },
                          .copyText = [](const QString&) { return true; },
                          .clearSyncState = {},
                          .left = {}});

    finish(view.open());
    EXPECT_EQ(view.toJson().value("pane"), "gate");
    view.showRestore();
    view.setRestoreInput(QStringLiteral("abcde fghjk mnpqr"));
    view.showGate();
    view.close();
    finish(view.open());
    EXPECT_FALSE(finish(isSocialOn(store, credentials)));
    EXPECT_FALSE(finish(account.getIdentity()).value().has_value());
    QCoreApplication::processEvents();
    EXPECT_EQ(provider.existingClient(), nullptr);
    EXPECT_EQ(connections, 0);

    // Turning Social on does reach the backend (here a listener that hangs up): the count
    // above could have seen it.
    TaskProbe<void> turning(view.turnOn());
    QElapsedTimer waited;
    waited.start();
    // Only the network moves this on: the client's time limit runs on the virtual clock, which
    // stays put here.
    while (!turning.done() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(turning.done());
    listener.waitForNewConnection(0); // takes a connection the loop above has not handed over yet
    QCoreApplication::processEvents();
    EXPECT_GT(connections, 0) << view.toJson().value("error").toString().toStdString();
    EXPECT_EQ(view.toJson().value("pane"), "gate");
    EXPECT_TRUE(view.toJson().value("error").isString()); // a clear text, no hang
}
