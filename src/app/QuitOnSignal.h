#pragma once

namespace vorpin {

// SIGTERM, SIGINT and SIGHUP quit the event loop normally, so the window state is saved.
void quitOnTerminationSignals();

} // namespace vorpin
