#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace vorpin {

// Serves the page from the resources compiled into the executable: app://ui/<path> maps to
// :/ui/<path>. Nothing is read from the network or the file system.
class UiSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    static constexpr char scheme[] = "app";
    static constexpr char host[] = "ui";

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Must run before the QApplication is created.
    static void registerScheme();
};

} // namespace vorpin
