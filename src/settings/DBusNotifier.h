#pragma once

#include "settings/SystemNotifier.h"

#include <QDBusConnection>
#include <QObject>

namespace vorpin::settings {

// Notifications through org.freedesktop.Notifications on the session bus. Each low-battery
// notification replaces the previous one. No bus or no service: nothing is shown, nothing said.
class DBusNotifier final : public SystemNotifier {
public:
    DBusNotifier(QString appName, QString appIcon, QDBusConnection bus = QDBusConnection::sessionBus());

    void requestPermission() override {} // the desktop asks nobody
    void showLowBattery(const QString& title, const QString& body) override;
    // The id the service gave the last notification (0 until it answered): the next one replaces it.
    uint lastNotificationId() const { return *lastId_; }

private:
    QString appName_;
    QString appIcon_;
    QDBusConnection bus_;
    std::shared_ptr<uint> lastId_ = std::make_shared<uint>(0);
    // The answers still awaited: they go with the notifier instead of outliving it unowned.
    QObject pending_;
};

} // namespace vorpin::settings
