#include "app/AppConfig.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DataPaths.h"
#include "app/QuitOnSignal.h"
#include "app/UiResources.h"
#include "app/UiSchemeHandler.h"

#include <QApplication>
#include <QWebEngineProfile>

#include <cstdio>
#include <unistd.h>

namespace {

// Chromium refuses to run as root with its sandbox; the remote debugger, when a test asks
// for it, listens on the loopback interface only.
void prepareWebEngineEnvironment() {
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QByteArray debugging = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (!debugging.isEmpty())
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + debugging.split(':').last());
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int exitCode = 0;
    const auto options = vorpin::parseCommandLine(arguments, exitCode);
    if (!options)
        return exitCode;

    QString error;
    const auto paths = vorpin::DataPaths::prepare(options->dataDir, error);
    if (!paths) {
        std::fprintf(stderr, "%s: %s\n", vorpin::config::executableName, qPrintable(error));
        return 1;
    }

    prepareWebEngineEnvironment();
    vorpin::UiSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(vorpin::config::productName));
    QApplication::setApplicationVersion(QString::fromUtf8(vorpin::config::version));
    QApplication::setDesktopFileName(QString::fromUtf8(vorpin::config::identifier));
    vorpin::quitOnTerminationSignals();

    auto* schemeHandler = new vorpin::UiSchemeHandler(&app);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(vorpin::UI_SCHEME, schemeHandler);

    vorpin::Application application(*options, *paths);
    application.show();
    const int code = app.exec();
    if (code != 0)
        std::fprintf(stderr, "error while running the app\n");
    return code;
}
