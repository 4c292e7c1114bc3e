#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorpin {

struct AppOptions {
    QString dataDir; // empty: the platform's folders
    bool simulate = false;
    int localPort = 8787; // the local control server's port
    QString season;       // "halloween", "christmas", "none", or empty: from the date
};

// Parses the command line. Prints help or version and yields nullopt when the process
// should exit with exitCode (0 after --help/--version, 2 after a bad option).
// The page address parameters that force the seasonal decorations for a --season value
// ("halloween=1&christmas=0"); empty when the date decides.
QString seasonQuery(const QString& season);

std::optional<AppOptions> parseCommandLine(const QStringList& arguments, int& exitCode);

// What the application object gets of argv: the program's name alone (and the closing null).
// Qt and its web engine read options of their own there (-platform, and after --webEngineArgs
// any Chromium switch, such as a remote-debugging port); every option of this program is parsed
// before, so none of them may reach Qt.
std::vector<char*> qtArguments(char* argv[]);

} // namespace vorpin
