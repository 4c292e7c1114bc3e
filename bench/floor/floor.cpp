// The floor of this stack for the start-up benchmark: a bare Qt WebEngine window showing one
// static page, probed exactly like the application.
#include "app/StartupProbe.h"

#include <QApplication>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char* argv[]) {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(460, 900);
    vorpin::installStartupProbe(view.page());
    view.setHtml(QStringLiteral("<!doctype html><html style='background:#0e1016'><body style='color:#e8eaf0'>"
                                "<h1>Connect your Switch</h1><p>Static page.</p></body></html>"));
    view.show();
    return app.exec();
}
