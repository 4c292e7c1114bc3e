#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>

namespace vorpin {

// One running copy per data folder. Two copies would each keep their own store and rewrite the
// whole file (the last writer wins), make their own local token and refresh the same session.
// The first copy holds a lock in the folder and listens on a local socket; a later copy asks it
// to show its window and exits.
class SingleInstance {
public:
    explicit SingleInstance(const QString& dataDir);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the folder's lock; false while another live copy holds it.
    bool acquire();
    // Another copy holds the lock: asks it to show its window; true when it took the request.
    bool raiseRunning(int timeoutMs = 3000);
    // The lock is held: listens for later copies and calls raise for each request.
    bool listen(std::function<void()> raise);

    QString socketPath() const { return socketPath_; }

private:
    QLockFile lock_;
    QString socketPath_;
    QLocalServer server_;
};

} // namespace vorpin
