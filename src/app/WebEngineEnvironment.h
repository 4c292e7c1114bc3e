#pragma once

#include <QByteArray>

namespace vorpin {

// Sets the web engine's environment before it starts. Chromium refuses to run as root with its
// sandbox. Builds with test hooks let a test attach the remote debugger, on the loopback
// interface only; a published build removes every way to open that port.
void prepareWebEngineEnvironment(bool testHooks);

// The Chromium flags of QTWEBENGINE_CHROMIUM_FLAGS without any remote-debugging switch.
QByteArray chromiumFlagsWithoutRemoteDebugging(const QByteArray& flags);

} // namespace vorpin
