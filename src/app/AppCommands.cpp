#include "app/AppCommands.h"

#include "app/AppConfig.h"
#include "bridge/CommandRegistry.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace vorpin {
namespace {

// Only these open outside the app; anything else the page asks for is refused.
bool isExternalScheme(const QUrl& url) {
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("tel")};
    return url.isValid() && allowed.contains(url.scheme().toLower());
}

CommandResult openUrl(const QJsonObject& args) {
    const QUrl url(args.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!isExternalScheme(url))
        return CommandResult::fail(QStringLiteral("Refused to open %1").arg(url.toString()));
    if (!QDesktopServices::openUrl(url))
        return CommandResult::fail(QStringLiteral("Could not open %1").arg(url.toString()));
    return CommandResult::ok(QJsonValue::Null);
}

} // namespace

void registerAppCommands(CommandRegistry& registry) {
    registry.addSync(QStringLiteral("app_version"), {},
                     [](const QJsonObject&) { return CommandResult::ok(QString::fromUtf8(config::version)); });
    registry.addSync(QStringLiteral("app_open_url"), {arg(QStringLiteral("url"), ArgType::String)}, openUrl);
    // The system clipboard, for the share code and the other "Copy" buttons.
    registry.addSync(QStringLiteral("app_copy_text"), {arg(QStringLiteral("text"), ArgType::String)},
                     [](const QJsonObject& a) {
                         QGuiApplication::clipboard()->setText(a.value(QStringLiteral("text")).toString());
                         return CommandResult::ok(true);
                     });
}

} // namespace vorpin
