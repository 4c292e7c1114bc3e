#include "app/ShellServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

namespace vorpin {
namespace {

// Only these open outside the app; anything else the page asks for is refused.
bool isExternalScheme(const QUrl& url) {
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("tel")};
    return url.isValid() && allowed.contains(url.scheme().toLower());
}

} // namespace

Status openExternalUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!isExternalScheme(url))
        return Status::fail(QStringLiteral("Refused to open %1").arg(url.toString()));
    if (!QDesktopServices::openUrl(url))
        return Status::fail(QStringLiteral("Could not open %1").arg(url.toString()));
    return Status::ok();
}

} // namespace vorpin
