#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QUrl;

namespace vorpin {

// The page's own address space: app://ui/<path> is the compiled-in file :/ui/<path>.
inline constexpr char UI_SCHEME[] = "app";
inline constexpr char UI_HOST[] = "ui";
inline constexpr char UI_RESOURCE_ROOT[] = ":/ui";

// The resource a page address names under root, or nothing for another scheme or host and for
// a path that could leave root: "." or ".." segments (also percent-encoded), backslashes,
// control characters. An empty path or "/" names index.html. Query and fragment are ignored.
std::optional<QString> uiResourcePath(const QUrl& url, const QString& root = QString::fromLatin1(UI_RESOURCE_ROOT));

// The content type served for a file, by its extension; unknown ones are plain bytes.
QByteArray uiMimeType(const QString& path);

struct UiReply {
    QByteArray mimeType;
    QByteArray body;
};

// What the scheme answers for a page address: the file's type and bytes, or nothing when the
// address is refused or names no file (missing, or a folder).
std::optional<UiReply> uiReply(const QUrl& url, const QString& root = QString::fromLatin1(UI_RESOURCE_ROOT));

} // namespace vorpin
