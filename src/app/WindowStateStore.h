#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace vorpin {

// Size, position and maximized state of each window, by label, in ".window-state.json".
struct WindowState {
    QRect geometry;
    bool maximized = false;
};

class WindowStateStore {
public:
    explicit WindowStateStore(QString filePath) : filePath_(std::move(filePath)) {}

    // nullopt when nothing usable is stored (missing or unreadable file, bad values).
    std::optional<WindowState> load(const QString& label) const;
    void save(const QString& label, const WindowState& state) const;

    // Reads the widget's current state (normal geometry when maximized).
    static WindowState capture(const QWidget& window);

private:
    QString filePath_;
};

} // namespace vorpin
