#pragma once

class QWebEnginePage;

namespace vorpin {

// For the start-up benchmark only (VORPIN_STARTUP_PROBE=1): prints "painted <ms>" on stdout
// once the page's first heading has been painted, ms counted from process start.
void installStartupProbe(QWebEnginePage* page);

} // namespace vorpin
