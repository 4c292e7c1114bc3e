/*
 * Creates folders and writes files so that only their owner can use them. makePrivateFolder
 * narrows just the folders it creates, and narrows an existing folder only on request.
 * writePrivateFile replaces a file atomically through QSaveFile. narrowToOwner fixes the
 * permissions of a file already on disk.
 */
#include "runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorpin {
namespace {

constexpr QFileDevice::Permissions OWNER_FILE = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OWNER_FOLDER = OWNER_FILE | QFileDevice::ExeOwner;

} // namespace

bool makePrivateFolder(const QString& path, bool narrowExisting) {
    // The loop walks up from the target until it reaches a folder that exists. Only these missing
    // folders are narrowed, so existing parents such as the home folder keep their permissions.
    QStringList created; // deepest first
    for (QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(dir);
         dir = QFileInfo(dir).absolutePath())
        created << dir;
    if (!QDir().mkpath(path))
        return false;
    // Nothing was missing, so the existing target itself is narrowed, but only when the caller
    // asked for it.
    if (narrowExisting && created.isEmpty())
        created << path;
    for (const QString& dir : created)
        if (!QFile::setPermissions(dir, OWNER_FOLDER))
            return false;
    const QFileInfo info(path);
    // A folder that exists but cannot be written counts as a failure.
    return info.isDir() && info.isWritable();
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // Narrowed before anything is written: the temporary file takes the place of the old one.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(OWNER_FILE) &&
                         file.write(bytes) == bytes.size() && file.commit();
    // errorString describes whichever step failed first, because the && chain stops at that step.
    if (!written && error)
        *error = file.errorString();
    return written;
}

void narrowToOwner(const QString& path) {
    QFile file(path);
    // The file is narrowed when any permission bit other than owner or user read and write is set.
    // The result of setPermissions is ignored.
    if (file.exists() && (file.permissions() & ~(OWNER_FILE | QFileDevice::ReadUser | QFileDevice::WriteUser)))
        file.setPermissions(OWNER_FILE);
}

} // namespace vorpin
