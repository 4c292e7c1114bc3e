#pragma once

#include <QString>

#include <optional>

namespace vorpin {

// Where the application keeps its files: --data-dir puts everything in one folder;
// otherwise the platform's data and configuration folders, named by the identifier.
struct DataPaths {
    QString dataDir;   // key-value store and other data
    QString configDir; // window state

    QString storeFile() const;
    QString windowStateFile() const;

    // Creates the folders, readable by the user only (0700). Existing folders are narrowed only
    // when they are the platform's (named by the identifier), never a --data-dir folder;
    // nullopt (with a message in error) when that is impossible.
    static std::optional<DataPaths> prepare(const QString& dataDirOption, QString& error);
};

} // namespace vorpin
