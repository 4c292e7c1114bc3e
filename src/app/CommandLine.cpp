/*
 * Turns the process arguments into AppOptions and maps a season to the page's query string.
 * parseCommandLine checks, in order, parse errors, help, version, stray positional arguments, the
 * port range and the season name; each early stop sets exitCode and yields nullopt, with 0 for
 * help or version and 2 for a mistake. qtArguments reduces argv to the program name so that none
 * of these options reach Qt.
 */
#include "app/CommandLine.h"

#include "app/AppConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace vorpin {
namespace {

// Serves both to validate --season and to gate seasonQuery; "none" is accepted and gives both
// flags the value 0.
const QStringList SEASONS{QStringLiteral("halloween"), QStringLiteral("christmas"), QStringLiteral("none")};

// Before the application object exists the parser cannot know the program's name.
QString helpText(const QCommandLineParser& parser) {
    return parser.helpText().replace(QStringLiteral("<executable_name>"), QString::fromUtf8(config::executableName));
}

// Used for mistakes found after a successful parse; unlike a parse error, it prints the message
// without the help text.
void refuse(const QString& message, int& exitCode) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    exitCode = 2;
}

} // namespace

// An empty season (the date decides) is not in SEASONS and yields an empty string. For example,
// "christmas" gives "halloween=0&christmas=1" and "none" gives "halloween=0&christmas=0".
QString seasonQuery(const QString& season) {
    if (!SEASONS.contains(season))
        return {};
    const auto flag = [&season](const char* name) {
        return season == QLatin1String(name) ? QStringLiteral("1") : QStringLiteral("0");
    };
    return QStringLiteral("halloween=%1&christmas=%2").arg(flag("halloween")).arg(flag("christmas"));
}

std::optional<AppOptions> parseCommandLine(const QStringList& arguments, int& exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(config::description));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Keep settings, window state and all other files in DIR."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Use simulated rigs instead of the Bluetooth adapter."));
    const QCommandLineOption localPort(
        QStringLiteral("local-port"),
        QStringLiteral("Serve the local control API on PORT of 127.0.0.1 (default 8787)."), QStringLiteral("PORT"),
        QStringLiteral("8787"));
    const QCommandLineOption season(
        QStringLiteral("season"),
        QStringLiteral("Show the decorations of SEASON (halloween, christmas or none) whatever the date; "
                       "without it the date decides."),
        QStringLiteral("SEASON"));
    parser.addOptions({help, version, dataDir, simulate, localPort, season});

    // A parse failure, such as an unknown option, prints the parser's error followed by the full
    // help.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(helpText(parser)));
        exitCode = 2;
        return std::nullopt;
    }
    // Help is checked before version, so with both options given only the help is printed.
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(helpText(parser)));
        exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", config::executableName, config::version);
        exitCode = 0;
        return std::nullopt;
    }
    // The program takes options only; anything else (also after "--") is a mistake or an attempt
    // to hand switches on to Qt.
    if (!parser.positionalArguments().isEmpty()) {
        refuse(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()), exitCode);
        return std::nullopt;
    }
    bool portOk = false;
    // The default "8787" applies when the option is absent. "abc" fails toInt, leaving portOk
    // false; "0" parses but is below 1, and "70000" is above 65535.
    const int port = parser.value(localPort).toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        refuse(QStringLiteral("--local-port must be a port number from 1 to 65535"), exitCode);
        return std::nullopt;
    }
    const QString seasonName = parser.value(season);
    // When --season is absent, seasonName is empty and accepted, leaving options.season empty so
    // the date decides.
    if (parser.isSet(season) && !SEASONS.contains(seasonName)) {
        refuse(QStringLiteral("--season must be halloween, christmas or none"), exitCode);
        return std::nullopt;
    }
    AppOptions options;
    options.season = seasonName;
    options.localPort = port;
    options.dataDir = parser.value(dataDir);
    options.simulate = parser.isSet(simulate);
    return options;
}

std::vector<char*> qtArguments(char* argv[]) {
    // The vector copies only the pointers, so the strings of argv must outlive it.
    return {argv[0], nullptr};
}

} // namespace vorpin
