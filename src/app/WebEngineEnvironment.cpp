/*
 * Edits the environment that Qt WebEngine reads when it starts. It disables the sandbox when
 * running as root, then either strips every remote-debugging setting or pins the debugger to
 * loopback.
 */
#include "app/WebEngineEnvironment.h"

#include <QList>
#include <QtGlobal>

#include <unistd.h>

namespace vorpin {

QByteArray chromiumFlagsWithoutRemoteDebugging(const QByteArray& flags) {
    QList<QByteArray> kept;
    // simplified() collapses runs of whitespace so that splitting on one space yields whole flags.
    // For example, "--foo  --remote-debugging-port=9222" keeps only "--foo".
    for (const QByteArray& flag : flags.simplified().split(' ')) {
        if (!flag.isEmpty() && !flag.startsWith("--remote-debugging") && !flag.startsWith("--remote-allow-origins"))
            kept << flag;
    }
    return kept.join(' ');
}

void prepareWebEngineEnvironment(bool testHooks) {
    // A sandbox setting already present in the environment is left as it is.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QByteArray debugging = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (!testHooks) {
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                    chromiumFlagsWithoutRemoteDebugging(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
        return;
    }
    if (!debugging.isEmpty())
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + debugging.split(':').last());
}

} // namespace vorpin
