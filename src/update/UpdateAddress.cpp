/*
 * Decides which addresses the updater may use: a valid https address with a host and no user info,
 * or, only when loopback is allowed, plain http to "localhost" or a loopback IP literal.
 */
#include "update/UpdateAddress.h"

#include <QHostAddress>

namespace vorpin::update {
namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // Any other host name does not parse as an address, so it is null and never counts as
    // loopback.
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isLoopbackAddress(const QUrl& url) {
    return url.isValid() && isLoopbackHost(url.host());
}

bool isAllowedUpdateAddress(const QUrl& url, bool allowLoopback) {
    // An address carrying a user name or password is refused even over https.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return allowLoopback && scheme == QLatin1String("http") && isLoopbackAddress(url);
}

} // namespace vorpin::update
