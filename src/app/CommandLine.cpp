#include "app/CommandLine.h"

#include "app/AppConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace vorpin {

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
    parser.addOptions({help, version, dataDir, simulate, localPort});

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        exitCode = 2;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", config::executableName, config::version);
        exitCode = 0;
        return std::nullopt;
    }
    bool portOk = false;
    const int port = parser.value(localPort).toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        std::fprintf(stderr, "--local-port must be a port number from 1 to 65535\n");
        exitCode = 2;
        return std::nullopt;
    }
    AppOptions options;
    options.localPort = port;
    options.dataDir = parser.value(dataDir);
    options.simulate = parser.isSet(simulate);
    return options;
}

} // namespace vorpin
