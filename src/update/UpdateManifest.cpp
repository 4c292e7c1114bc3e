/*
 * Reads the update manifest JSON into an UpdateManifest. A missing field, or one of the wrong
 * type, reads as an empty string rather than an error, so only a document that is not a JSON
 * object, or one without a version, fails. Platform entries without both a url and a signature are
 * dropped, so a platform found in the result always has both.
 */
#include "update/UpdateManifest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorpin::update {
namespace {

QString text(const QJsonObject& object, const char* key) {
    // toString gives an empty string for an absent key or a non-string value, so "version": 2
    // reads as empty and fails the version check below.
    return object.value(QLatin1String(key)).toString();
}

QHash<QString, PlatformPackage> packages(const QJsonObject& platforms) {
    QHash<QString, PlatformPackage> found;
    for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const PlatformPackage package{text(entry, "url"), text(entry, "signature")};
        // An entry that is not an object converts to an empty object, so its url is empty and it
        // is skipped.
        if (!package.url.isEmpty() && !package.signature.isEmpty())
            found.insert(it.key(), package);
    }
    return found;
}

} // namespace

Result<UpdateManifest> parseManifest(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Result<UpdateManifest>::fail(QStringLiteral("The update manifest is not a JSON object"));
    const QJsonObject root = document.object();
    UpdateManifest manifest{
        .version = text(root, "version").trimmed(),
        .notes = text(root, "notes"),
        .pubDate = text(root, "pub_date"),
        .linuxUrl = text(root.value(QLatin1String("linux")).toObject(), "url"),
        .platforms = packages(root.value(QLatin1String("platforms")).toObject()),
    };
    // The version was trimmed, so one of only spaces counts as missing.
    if (manifest.version.isEmpty())
        return Result<UpdateManifest>::fail(QStringLiteral("The update manifest has no version"));
    return Result<UpdateManifest>::ok(std::move(manifest));
}

} // namespace vorpin::update
