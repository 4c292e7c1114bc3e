#pragma once

#include <QString>

#include <memory>

namespace vorpin::settings {

// The desktop's notification service. Refusal or absence is silent: a notification that cannot
// be shown is simply not shown.
class SystemNotifier {
public:
    virtual ~SystemNotifier() = default;
    // Asks for permission where the platform has one; asks at most once per run.
    virtual void requestPermission() = 0;
    // Shows the low-battery notification, replacing the one shown before.
    virtual void showLowBattery(const QString& title, const QString& body) = 0;
};

// The platform's notifier (the session bus's notification service, or the user notification
// centre on macOS).
std::unique_ptr<SystemNotifier> makeSystemNotifier(const QString& appName, const QString& appIcon);

} // namespace vorpin::settings
