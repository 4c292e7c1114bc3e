/*
 * Measures start-up time. After each load finishes, it injects a script that marks when the first
 * h1 has been painted. It then polls that mark from C++ every 5 ms and prints the process age in
 * milliseconds with the heading text. Nothing happens unless VORPIN_STARTUP_PROBE is exactly "1".
 */
#include "app/StartupProbe.h"

#include <QDateTime>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace vorpin {
namespace {

// Sets window.__vorpinPainted to the first heading's text two animation frames after it exists,
// i.e. once a frame containing it has been presented.
constexpr char MARK_PAINTED[] = R"((function wait() {
  const heading = document.querySelector("h1");
  if (heading)
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__vorpinPainted = heading.textContent; }));
  else
    requestAnimationFrame(wait);
})();)";

// Returns the monotonic clock now, minus the start time from /proc/self/stat converted from clock
// ticks, in milliseconds. Returns -1 when that file cannot be opened.
double processAgeMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Process start time in clock ticks since boot is field 22 of /proc/self/stat.
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return -1;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[n] = 0;
    // Scanning starts at the last ')', because the command name in field 2 may itself contain
    // spaces or parentheses. Each space after it advances the count, so the number after the 20th
    // space is field 22.
    const char* p = std::strrchr(buffer, ')');
    unsigned long long startTicks = 0;
    for (int field = 2; p && *p && field < 22; ++p) {
        if (*p == ' ' && ++field == 22)
            startTicks = std::strtoull(p + 1, nullptr, 10);
    }
    // Example: 12345 start ticks at 100 ticks per second gives 123450 ms.
    const double startMs = 1000.0 * static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - startMs;
}

void pollPainted(QWebEnginePage* page) {
    page->runJavaScript(QStringLiteral("window.__vorpinPainted"), [page](const QVariant& painted) {
        // A string means the mark is set. Anything else, such as undefined before the two frames
        // pass, reschedules the poll in 5 ms. The page is the timer's context object.
        if (painted.typeId() == QMetaType::QString) {
            std::printf("painted %.1f %s\n", processAgeMs(), qPrintable(painted.toString().simplified()));
            std::fflush(stdout);
            return;
        }
        QTimer::singleShot(5, page, [page] { pollPainted(page); });
    });
}

} // namespace

void installStartupProbe(QWebEnginePage* page) {
    if (qEnvironmentVariable("VORPIN_STARTUP_PROBE") != QLatin1String("1"))
        return;
    // Runs on every loadFinished, so each reload injects the mark again and starts another poll
    // chain.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool) {
        page->runJavaScript(QString::fromLatin1(MARK_PAINTED));
        pollPainted(page);
    });
}

} // namespace vorpin
