/*
 * Sends low-battery notifications over D-Bus to the freedesktop notification service on the given
 * bus, with no reply awaited inline. Each call passes the id the service returned for the previous
 * notification, so the service replaces it rather than stacking a new one. The reply arrives later
 * through a watcher, which writes the new id into a shared counter. Watchers are parented to
 * pending_, so unanswered calls are destroyed with the notifier.
 */
#include "settings/DBusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vorpin::settings {

namespace {
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
constexpr int DEFAULT_EXPIRY = -1;
} // namespace

DBusNotifier::DBusNotifier(QString appName, QString appIcon, QDBusConnection bus)
    : appName_(std::move(appName)), appIcon_(std::move(appIcon)), bus_(std::move(bus)) {}

void DBusNotifier::showLowBattery(const QString& title, const QString& body) {
    // Without a bus connection nothing is sent and the stored id stays as it is.
    if (!bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
    // The spec types urgency as a byte, hence the uchar variant.
    const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("device")},
                            {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
    // Argument order follows Notify: app name, replaces id (0 until the first reply), icon,
    // summary, body, actions, hints, expiry (-1 leaves it to the server).
    call << appName_ << *lastId_ << appIcon_ << title << body << QStringList() << hints << DEFAULT_EXPIRY;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &pending_);
    // The lambda holds its own copy of the shared pointer, so the id it writes is the one the
    // notifier reads.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [lastId = lastId_](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        // An error reply, such as no service on the bus, leaves the previous id in place.
        if (!reply.isError())
            *lastId = reply.value();
        w->deleteLater();
    });
}

#ifndef Q_OS_MACOS
std::unique_ptr<SystemNotifier> makeSystemNotifier(const QString& appName, const QString& appIcon) {
    return std::make_unique<DBusNotifier>(appName, appIcon);
}
#endif

} // namespace vorpin::settings
