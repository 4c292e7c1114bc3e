#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

class QJsonObject;
class QWebChannel;

namespace vorpin {

class PageBridge;

// Keeps the window on the embedded page: only app://ui navigations are accepted.
class AppPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// The one window, "main": a web view over the page, dark from the first frame.
class MainWindow final : public QWebEngineView {
public:
    MainWindow(PageBridge& bridge, QWidget* parent = nullptr);

    // query: page address parameters ("halloween=1&christmas=0"), or none.
    void loadEntryPage(const QString& query = {});
    // Replaces the values every later document of the page starts with (window.vorpinStart).
    void setStartValues(const QJsonObject& values);

private:
    void installPageScripts();

    AppPage* page_;
    QWebChannel* channel_;
};

} // namespace vorpin
