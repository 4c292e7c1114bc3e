/*
 * Starts the desktop app: reads the command line, prepares the data folder, sets up the web engine
 * before the QApplication exists, then lets only one copy run per data folder before showing the
 * window. A second launch on the same folder asks the running copy to raise its window and exits
 * with 0, or exits with 1 if that copy does not answer. The UI scheme handler is registered on the
 * default web profile before the Application is built, and the instance listener is attached only
 * once the Application exists.
 */
#include "app/AppConfig.h"
#include "app/Application.h"
#include "app/BuildFlavour.h"
#include "app/CommandLine.h"
#include "app/DataPaths.h"
#include "app/QuitOnSignal.h"
#include "app/SceneGraphChoice.h"
#include "app/SingleInstance.h"
#include "app/UiResources.h"
#include "app/UiSchemeHandler.h"
#include "app/WebEngineEnvironment.h"

#include <QApplication>
#include <QIcon>
#include <QWebEngineProfile>

#include <cstdio>
#include <vector>

namespace {

// The icon of the desktop entry, in every size it is packaged in.
QIcon applicationIcon() {
    // Each size gets its own resource file, e.g. 48 adds ":/app/icons/48.png" for 48x48, so QIcon
    // can pick the closest size wherever the icon is drawn.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512})
        icon.addFile(QStringLiteral(":/app/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int exitCode = 0;
    // When no options come back the run ends at once, with whatever exit code the parser wrote.
    const auto options = vorpin::parseCommandLine(arguments, exitCode);
    if (!options)
        return exitCode;

    QString error;
    // On failure `error` holds the reason, printed after the executable name before exiting with
    // 1.
    const auto paths = vorpin::DataPaths::prepare(options->dataDir, error);
    if (!paths) {
        std::fprintf(stderr, "%s: %s\n", vorpin::config::executableName, qPrintable(error));
        return 1;
    }

    vorpin::prepareWebEngineEnvironment(vorpin::config::testHooks);
    vorpin::UiSchemeHandler::registerScheme();
    // Qt requires this attribute to be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::vector<char*> qtArgv = vorpin::qtArguments(argv);
    // The count is one less than the vector's size, so its last entry is not counted, like
    // argv[argc] in the C convention.
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    // QApplication keeps references to argc and argv, so qtArgc and qtArgv must stay alive as long
    // as app; both live to the end of main.
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QString::fromUtf8(vorpin::config::productName));
    QApplication::setApplicationVersion(QString::fromUtf8(vorpin::config::version));
    QApplication::setDesktopFileName(QString::fromUtf8(vorpin::config::desktopId));
    QApplication::setWindowIcon(applicationIcon());
    vorpin::SingleInstance instance(paths->dataDir);
    if (!instance.acquire()) {
        if (instance.raiseRunning())
            return 0;
        std::fprintf(stderr, "%s: another copy is running with the data folder %s and does not answer\n",
                     vorpin::config::executableName, qPrintable(paths->dataDir));
        return 1;
    }
    vorpin::quitOnTerminationSignals();
    vorpin::chooseSceneGraph();

    auto* schemeHandler = new vorpin::UiSchemeHandler(&app);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(vorpin::UI_SCHEME, schemeHandler);

    vorpin::Application application(*options, *paths);
    // Another launch on this data folder makes the running copy raise its window.
    instance.listen([&application] { application.raiseWindow(); });
    application.show();
    const int code = app.exec();
    if (code != 0)
        std::fprintf(stderr, "error while running the app\n");
    return code;
}
