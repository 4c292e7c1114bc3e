#include "update/macos/BundleInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace vorpin::update {
namespace {

Status unpack(const QString& archive, const QString& folder) {
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), folder});
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return Status::fail(QStringLiteral("The update could not be unpacked"));
    return Status::ok();
}

} // namespace

BundleInstaller::BundleInstaller(QString bundlePath) : bundlePath_(std::move(bundlePath)) {}

QString BundleInstaller::runningBundle() {
    const QString bundle = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    return bundle.endsWith(QLatin1String(".app")) ? bundle : QString();
}

Status BundleInstaller::install(const QString& verifiedPackage) {
    const QFileInfo bundle(bundlePath_);
    QTemporaryDir staging(bundle.absolutePath() + QStringLiteral("/.vorpin-update-XXXXXX"));
    if (!staging.isValid())
        return Status::fail(QStringLiteral("The application folder cannot be written"));
    if (const Status unpacked = unpack(verifiedPackage, staging.path()); !unpacked)
        return unpacked;
    const QStringList apps =
        QDir(staging.path()).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (apps.size() != 1)
        return Status::fail(QStringLiteral("The update holds no single application"));
    const QByteArray fresh = QFile::encodeName(staging.filePath(apps.first()));
    const QByteArray installed = QFile::encodeName(bundle.absoluteFilePath());
    // After the swap the old bundle sits in the staging folder, which is removed with it.
    if (::renamex_np(fresh.constData(), installed.constData(), RENAME_SWAP) != 0)
        return Status::fail(QStringLiteral("The application could not be replaced"));
    return Status::ok();
}

void BundleInstaller::restart() {
    QProcess::startDetached(QStringLiteral("/usr/bin/open"), {QStringLiteral("-n"), bundlePath_});
    QCoreApplication::quit();
}

} // namespace vorpin::update
