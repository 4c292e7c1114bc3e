/*
 * Picks the backend settings, builds request addresses from them, and decides which origins may
 * receive the key. A development file overrides the built-in settings only when it exists, can be
 * read, and has all three fields.
 */
#include "social/BackendSettings.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace vorpin::social {

BackendSettings resolveBackendSettings(const BackendSettings& builtIn, const QString& devSettingsFile) {
    if (devSettingsFile.isEmpty() || !QFile::exists(devSettingsFile))
        return builtIn;
    QFile file(devSettingsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[social] could not read the development backend settings:" << file.errorString();
        return builtIn;
    }
    // Unparsable text or a non-object gives an empty object, which then fails the field check
    // below.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    const QString url = json.value(QLatin1String("url")).toString();
    const QString key = json.value(QLatin1String("anon_key")).toString();
    const QString domain = json.value(QLatin1String("login_email_domain")).toString();
    if (url.isEmpty() || key.isEmpty() || domain.isEmpty()) {
        qWarning().noquote()
            << "[social] the development backend settings file lacks url, anon_key or login_email_domain";
        return builtIn;
    }
    return {url, key, domain};
}

bool isSocialConfigured(const BackendSettings& settings) {
    return !settings.anonKey.isEmpty();
}

QString backendAddress(const BackendSettings& settings, const QString& path) {
    QString base = settings.url;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

bool isSafeBackendUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // Any user info is refused, so an address cannot embed credentials.
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(parsed.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace vorpin::social
