#pragma once

#include "runtime/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace vorpin::update {

// One installable package of a platform ("darwin-aarch64", "darwin-x86_64", "windows-x86_64").
struct PlatformPackage {
    QString url;
    QString signature; // Base64 text of the package's minisign signature file
};

// The document at /desktop/latest.json (docs/updates.md). Only `version` is required to read
// it; each path then asks for what it needs (linux.url, or its platform's package).
struct UpdateManifest {
    QString version;
    QString notes;   // empty when none
    QString pubDate; // informative only
    QString linuxUrl;
    QHash<QString, PlatformPackage> platforms;
};

Result<UpdateManifest> parseManifest(const QByteArray& json);

} // namespace vorpin::update
