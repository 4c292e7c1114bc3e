/*
 * Derives the updater's settings and installer from this build's compiled-in configuration. In
 * test-hook builds, manifestUrl may move the manifest onto a loopback origin. makePackageInstaller
 * returns an installer only on macOS, and only when runningBundle names a bundle.
 */
#include "app/UpdateSetup.h"

#include "app/AppConfig.h"
#include "app/BuildFlavour.h"
#include "update/UpdateAddress.h"

#include <QDir>

#ifdef Q_OS_MACOS
#include "update/macos/BundleInstaller.h"
#endif

namespace vorpin {
namespace {

// Builds with test hooks may point the updater at a loopback server (VORPIN_UPDATE_ORIGIN);
// published builds always use the compiled-in address.
QUrl manifestUrl() {
    const QUrl compiledIn(QString::fromUtf8(config::updateUrl));
    if (!config::testHooks)
        return compiledIn;
    const QUrl origin(qEnvironmentVariable("VORPIN_UPDATE_ORIGIN"), QUrl::StrictMode);
    // Falls back to the compiled-in address when the override is unset, is not a loopback address,
    // or is rejected by isAllowedUpdateAddress with loopback permitted.
    if (origin.isEmpty() || !update::isLoopbackAddress(origin) || !update::isAllowedUpdateAddress(origin, true))
        return compiledIn;
    return origin.resolved(QUrl(compiledIn.path()));
}

} // namespace

update::UpdateSettings updateSettings(const DataPaths& paths) {
    // allowLoopback is tied to testHooks, the same condition manifestUrl checks before taking a
    // loopback origin.
    return update::UpdateSettings{
        .product = QString::fromUtf8(config::executableName),
        .manifestUrl = manifestUrl(),
        .publicKey = QString::fromUtf8(config::updatePublicKey),
        .runningVersion = QString::fromUtf8(config::version),
        .path = update::platformUpdatePath(),
        .platform = update::platformKey(),
        .allowLoopback = config::testHooks,
        .downloadFolder = QDir(paths.dataDir).filePath(QStringLiteral("updates")),
        .installedPackage = QString::fromUtf8(config::installedPackage),
    };
}

std::unique_ptr<update::PackageInstaller> makePackageInstaller([[maybe_unused]] Scheduler& scheduler) {
#ifdef Q_OS_MACOS
    const QString bundle = update::BundleInstaller::runningBundle();
    if (!bundle.isEmpty())
        return std::make_unique<update::BundleInstaller>(scheduler, bundle);
#endif
    // Other platforms, and macOS outside a bundle, get no installer.
    return nullptr;
}

} // namespace vorpin
