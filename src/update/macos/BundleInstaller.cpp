/*
 * Installs a verified macOS package: install unpacks the archive into a hidden staging folder
 * beside the installed bundle, requires exactly one .app at its top level, then swaps it with the
 * installed bundle in one rename. The staging folder is a QTemporaryDir, so whatever it holds when
 * install returns, including the old bundle after a swap, is removed. restart then opens the
 * bundle path as a new instance and asks the running application to quit.
 */
#include "update/macos/BundleInstaller.h"

#include "update/ArchiveUnpack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace vorpin::update {

BundleInstaller::BundleInstaller(Scheduler& scheduler, QString bundlePath)
    : scheduler_(scheduler), bundlePath_(std::move(bundlePath)) {}

QString BundleInstaller::runningBundle() {
    // The executable lives two levels inside the bundle, so /Applications/V.app/Contents/MacOS
    // gives /Applications/V.app.
    const QString bundle = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    return bundle.endsWith(QLatin1String(".app")) ? bundle : QString();
}

QCoro::Task<Status> BundleInstaller::install(QString verifiedPackage) {
    const QFileInfo bundle(bundlePath_);
    // Staging in the bundle's own folder keeps both on one volume, as the swap needs; failing here
    // means that folder cannot be written.
    QTemporaryDir staging(bundle.absolutePath() + QStringLiteral("/.vorpin-update-XXXXXX"));
    if (!staging.isValid())
        co_return Status::fail(QStringLiteral("The application folder cannot be written"));
    auto unpacking = unpackArchive(scheduler_, verifiedPackage, staging.path());
    if (const Status unpacked = co_await unpacking; !unpacked)
        co_return unpacked;
    // Only directories named *.app at the top of the staging folder count; any other count is
    // refused.
    const QStringList apps =
        QDir(staging.path()).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (apps.size() != 1)
        co_return Status::fail(QStringLiteral("The update holds no single application"));
    const QByteArray fresh = QFile::encodeName(staging.filePath(apps.first()));
    const QByteArray installed = QFile::encodeName(bundle.absoluteFilePath());
    // After the swap the old bundle sits in the staging folder, which is removed with it.
    if (::renamex_np(fresh.constData(), installed.constData(), RENAME_SWAP) != 0)
        co_return Status::fail(QStringLiteral("The application could not be replaced"));
    co_return Status::ok();
}

void BundleInstaller::restart() {
    // -n starts a new instance even though this one is still running, which quits just after.
    QProcess::startDetached(QStringLiteral("/usr/bin/open"), {QStringLiteral("-n"), bundlePath_});
    QCoreApplication::quit();
}

} // namespace vorpin::update
