#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace vorpin {
namespace {

const QByteArray RAISE = QByteArrayLiteral("raise\n");
// Unix socket paths are limited to about 100 bytes.
constexpr qsizetype SOCKET_PATH_LIMIT = 100;

// In the data folder (private to the user) when the path fits; else in the user's runtime
// folder under a name made from the data folder's path.
QString socketPathFor(const QString& dataDir) {
    const QString inFolder = QDir(dataDir).filePath(QStringLiteral(".instance"));
    if (QFile::encodeName(inFolder).size() < SOCKET_PATH_LIMIT)
        return inFolder;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(QDir(dataDir).absolutePath()), QCryptographicHash::Sha256);
    const QString name = QStringLiteral("vorpin-%1.instance").arg(QString::fromLatin1(hash.toHex().left(24)));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(name);
}

} // namespace

SingleInstance::SingleInstance(const QString& dataDir)
    : lock_(QDir(dataDir).filePath(QStringLiteral(".lock"))), socketPath_(socketPathFor(dataDir)) {
    // Held for the whole run: only a copy that is no longer running leaves a stale lock.
    lock_.setStaleLockTime(0);
}

bool SingleInstance::acquire() {
    return lock_.tryLock(0);
}

bool SingleInstance::raiseRunning(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The running copy may be starting up and not listening yet.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(RAISE);
            const bool sent = socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

bool SingleInstance::listen(std::function<void()> raise) {
    // Only the lock holder gets here, so a socket file left by a crashed copy can go.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_))
        return false;
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this, raise = std::move(raise)] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, raise] {
                if (socket->bytesAvailable() < RAISE.size())
                    return;
                if (socket->read(RAISE.size()) == RAISE)
                    raise();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

} // namespace vorpin
