#include "app/UiSchemeHandler.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vorpin {
namespace {

QByteArray mimeTypeFor(const QString& path) {
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html"},    {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},      {QStringLiteral("json"), "application/json"},
        {QStringLiteral("svg"), "image/svg+xml"}, {QStringLiteral("png"), "image/png"},
        {QStringLiteral("woff2"), "font/woff2"},  {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("mp4"), "video/mp4"},     {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("ico"), "image/x-icon"},  {QStringLiteral("webp"), "image/webp"},
    };
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    return types.value(suffix, "application/octet-stream");
}

} // namespace

void UiSchemeHandler::registerScheme() {
    QWebEngineUrlScheme s(scheme);
    s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
               QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(s);
}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    QString path = url.path();
    if (url.host() != QLatin1String(host) || path.contains(QLatin1String(".."))) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/index.html");
    QFile file(QStringLiteral(":/ui") + path);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(file.readAll());
    job->reply(mimeTypeFor(path), buffer);
}

} // namespace vorpin
