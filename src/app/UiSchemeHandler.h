#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace vorpin {

// Serves the page from the resources compiled into the executable (see UiResources.h). Nothing
// is read from the network or the file system.
class UiSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Must run before the QApplication is created.
    static void registerScheme();
};

} // namespace vorpin
