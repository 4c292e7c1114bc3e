#include "app/UiResources.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>

namespace vorpin {
namespace {

bool isSafeSegment(QStringView segment) {
    // "." and ".." are refused rather than resolved, so "/a/../b" fails even though it would stay
    // under root.
    if (segment == u"." || segment == u"..")
        return false;
    // Control characters include the NUL that a decoded "%00" yields.
    return std::none_of(segment.begin(), segment.end(),
                        [](QChar c) { return c == u'\\' || c.category() == QChar::Other_Control; });
}

} // namespace

std::optional<QString> uiResourcePath(const QUrl& url, const QString& root) {
    // User info and an explicit port are refused as well.
    if (!url.isValid() || url.scheme() != QLatin1String(UI_SCHEME) || url.host() != QLatin1String(UI_HOST) ||
        !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    // Fully decoded, so that "%2e%2e" and "%2f" are judged as the ".." and "/" they stand for.
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == u'/')
        path = QStringLiteral("/index.html");
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QStringView rest = QStringView(path).mid(1);
    // Empty segments, as from "a//b" or a trailing slash, pass this check; the file lookup in
    // uiReply decides whether such a path serves anything.
    for (const QStringView segment : rest.split(u'/')) {
        if (!isSafeSegment(segment))
            return std::nullopt;
    }
    return root + path;
}

QByteArray uiMimeType(const QString& path) {
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html"},    {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},      {QStringLiteral("json"), "application/json"},
        {QStringLiteral("svg"), "image/svg+xml"}, {QStringLiteral("png"), "image/png"},
        {QStringLiteral("woff2"), "font/woff2"},  {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("mp4"), "video/mp4"},     {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("ico"), "image/x-icon"},  {QStringLiteral("webp"), "image/webp"},
    };
    // Only the last segment is read, so "/v1.2/readme" has no extension. The extension is compared
    // in lowercase, so "LOGO.PNG" is image/png.
    const QString name = path.section(u'/', -1);
    if (!name.contains(u'.'))
        return "application/octet-stream";
    return types.value(name.section(u'.', -1).toLower(), "application/octet-stream");
}

std::optional<UiReply> uiReply(const QUrl& url, const QString& root) {
    const std::optional<QString> path = uiResourcePath(url, root);
    // The isFile check turns folders into "not found".
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return UiReply{uiMimeType(*path), file.readAll()};
}

} // namespace vorpin
