#pragma once

class QWebEnginePage;

namespace vorpin {

// For the start-up benchmark and the installed-package check (VORPIN_STARTUP_PROBE=1): prints
// "painted <ms> <heading>" on stdout once the page's first heading has been painted, ms counted
// from process start. It only reads the page, so published builds keep it.
void installStartupProbe(QWebEnginePage* page);

} // namespace vorpin
