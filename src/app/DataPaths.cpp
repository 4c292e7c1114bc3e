/*
 * Resolves and creates the folders the application writes to. With --data-dir, dataDir and
 * configDir are the same absolute folder; otherwise they are two platform folders named by the
 * identifier. storeFile and windowStateFile only join a file name onto them.
 */
#include "app/DataPaths.h"

#include "app/AppConfig.h"
#include "runtime/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorpin {

QString DataPaths::storeFile() const {
    return QDir(dataDir).filePath(QStringLiteral("store.json"));
}

QString DataPaths::windowStateFile() const {
    return QDir(configDir).filePath(QString::fromUtf8(config::windowStateFile));
}

std::optional<DataPaths> DataPaths::prepare(const QString& dataDirOption, QString& error) {
    DataPaths paths;
    const QString id = QString::fromUtf8(config::identifier);
    if (!dataDirOption.isEmpty()) {
        // A relative --data-dir is resolved against the working directory at start.
        paths.dataDir = QFileInfo(dataDirOption).absoluteFilePath();
        paths.configDir = paths.dataDir;
    } else {
        paths.dataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(id);
        paths.configDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(id);
    }
    // A folder the user names may be theirs to share: only what is created here is narrowed.
    const bool ownFolders = dataDirOption.isEmpty();
    // Stops at the first folder that fails, and error names that folder.
    for (const QString& dir : {paths.dataDir, paths.configDir}) {
        if (!makePrivateFolder(dir, ownFolders)) {
            error = QStringLiteral("cannot create or write the data folder %1").arg(dir);
            return std::nullopt;
        }
    }
    return paths;
}

} // namespace vorpin
