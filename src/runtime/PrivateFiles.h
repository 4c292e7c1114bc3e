#pragma once

#include <QByteArray>
#include <QString>

namespace vorpin {

// Files that only the user may read: the application's folders are 0700 and its files 0600,
// since the store holds the local API token.

// Creates the folder (and its parents) and narrows what it created to the owner; an existing
// folder is narrowed too when narrowExisting is set (the application's own folders), never
// otherwise (a folder the user named may be shared on purpose). False when that fails or the
// folder cannot be written.
bool makePrivateFolder(const QString& path, bool narrowExisting = true);

// Writes the whole file atomically as 0600 (a crash leaves the old or the new file); also
// narrows a file that an older version left readable by others. The error text when it fails.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Narrows an existing file to its owner (nothing to do for a missing one).
void narrowToOwner(const QString& path);

} // namespace vorpin
