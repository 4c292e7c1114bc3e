/*
 * Assembles the backend settings from compiled-in configuration and writes text to the system
 * clipboard for the page.
 */
#include "app/SocialSetup.h"

#include "app/AppConfig.h"
#include "app/BuildFlavour.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorpin {

social::BackendSettings backendSettings() {
    const social::BackendSettings builtIn{
        .url = QString::fromUtf8(config::backendUrl),
        .anonKey = QString::fromUtf8(config::backendAnonKey),
        .loginEmailDomain = QString::fromUtf8(config::loginEmailDomain),
    };
    QString devFile = QString::fromUtf8(config::backendDevSettingsFile);
    // Only builds with test hooks honour the environment override. Published builds always pass
    // config::backendDevSettingsFile.
    if (config::testHooks && qEnvironmentVariableIsSet("VORPIN_BACKEND_SETTINGS"))
        devFile = qEnvironmentVariable("VORPIN_BACKEND_SETTINGS");
    return social::resolveBackendSettings(builtIn, devFile);
}

bool copyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard object the text cannot be placed, so the caller gets false.
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return true;
}

} // namespace vorpin
