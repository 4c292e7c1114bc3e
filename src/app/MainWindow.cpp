/*
 * Sets up the web view that hosts the embedded UI. The constructor builds an AppPage on the
 * default profile, locks down its settings, registers the PageBridge on a web channel and installs
 * document-start scripts before setPage. AppPage lets the main frame navigate only to the embedded
 * scheme and host. setStartValues replaces any earlier start script, and since injected scripts
 * apply to documents created afterwards, values set before loadEntryPage reach the loaded page.
 */
#include "app/MainWindow.h"

#include "app/AppConfig.h"
#include "app/PageStart.h"
#include "app/StartupProbe.h"
#include "app/UiResources.h"
#include "bridge/PageBridge.h"

#include <QDebug>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace vorpin {
namespace {

QString readResource(const QString& path) {
    QFile file(path);
    // A missing resource gives a warning and an empty string, so the script that needed it is
    // incomplete instead of construction failing.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "missing resource" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript documentStartScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    // DocumentCreation runs the script before any of the page's own scripts; MainWorld shares its
    // globals with the page, and it runs only in the main frame.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

bool isEmbeddedPage(const QUrl& url) {
    // Only the scheme and host are compared; any path or query under the embedded host is
    // accepted.
    return url.scheme() == QLatin1String(UI_SCHEME) && url.host() == QLatin1String(UI_HOST);
}

} // namespace

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (!isMainFrame)
        return url.scheme() == QLatin1String("about") || isEmbeddedPage(url);
    return isEmbeddedPage(url);
}

MainWindow::MainWindow(PageBridge& bridge, QWidget* parent)
    : QWebEngineView(parent), page_(new AppPage(QWebEngineProfile::defaultProfile(), this)),
      channel_(new QWebChannel(this)) {
    setWindowTitle(QString::fromUtf8(config::windowTitle));
    setObjectName(QString::fromUtf8(config::windowLabel));
    setMinimumSize(config::minimumWidth, config::minimumHeight);
    resize(config::initialWidth, config::initialHeight);

    // Dark before the engine paints anything: widget, page and the page's own CSS agree.
    const QColor background(QString::fromUtf8(config::backgroundColor));
    setStyleSheet(QStringLiteral("background-color: %1;").arg(background.name()));
    page_->setBackgroundColor(background);

    // The page reaches neither the network nor the machine's files; its only way out is the bridge.
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Windows the page asks for are never opened inside the app; the link opener sends
    // such links to the system's handler instead.
    connect(page_, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        qInfo().noquote() << "refused a new window for" << request.requestedUrl().toString();
    });

    // The page's scripts find the bridge under this name on the web channel.
    channel_->registerObject(QStringLiteral("vorpinBridge"), &bridge);
    page_->setWebChannel(channel_);
    installPageScripts();
    installStartupProbe(page_);
    setPage(page_);
}

void MainWindow::installPageScripts() {
    // Both parts are concatenated into one script, so qwebchannel.js's definitions are in place
    // before host-bootstrap.js runs.
    const QString bootstrap = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                              readResource(QStringLiteral(":/app/page/host-bootstrap.js"));
    page_->scripts().insert(documentStartScript(QStringLiteral("vorpin-host"), bootstrap));
    page_->scripts().insert(documentStartScript(QStringLiteral("vorpin-link-opener"),
                                                readResource(QStringLiteral(":/app/page/link-opener.js"))));
}

void MainWindow::setStartValues(const QJsonObject& values) {
    const QString name = QStringLiteral("vorpin-start");
    QWebEngineScriptCollection& scripts = page_->scripts();
    // Earlier start scripts with the same name are removed first, so repeated calls leave exactly
    // one.
    for (const QWebEngineScript& old : scripts.find(name))
        scripts.remove(old);
    scripts.insert(documentStartScript(name, pageStartScript(values)));
}

void MainWindow::loadEntryPage(const QString& query) {
    QUrl url(QStringLiteral("%1://%2/%3").arg(UI_SCHEME, UI_HOST, config::entryPage));
    // The query is appended as given, for example the "halloween=1&christmas=0" that seasonQuery
    // returns.
    url.setQuery(query);
    setUrl(url);
}

} // namespace vorpin
