/*
 * Keeps window geometry per label in one JSON file shared by all labels. load checks one entry,
 * and save merges into the existing file before rewriting it whole. capture records the
 * unmaximized geometry of a maximized window, so a restore keeps its normal size.
 */
#include "app/WindowStateStore.h"

#include "runtime/PrivateFiles.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace vorpin {

std::optional<WindowState> WindowStateStore::load(const QString& label) const {
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A missing label, a non-object document or a parse failure each give an empty entry, which
    // the field check below rejects.
    const QJsonObject entry = QJsonDocument::fromJson(file.readAll()).object().value(label).toObject();
    const QStringList fields{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                             QStringLiteral("height")};
    for (const QString& field : fields) {
        // isDouble is how QJsonValue reports any JSON number; a string such as "100" is rejected.
        if (!entry.value(field).isDouble())
            return std::nullopt;
    }
    WindowState state;
    state.geometry = QRect(entry.value(QStringLiteral("x")).toInt(), entry.value(QStringLiteral("y")).toInt(),
                           entry.value(QStringLiteral("width")).toInt(), entry.value(QStringLiteral("height")).toInt());
    // maximized is optional; when it is absent or not a boolean it reads as false.
    state.maximized = entry.value(QStringLiteral("maximized")).toBool();
    // A zero or negative size is refused, while any position is accepted.
    if (state.geometry.width() <= 0 || state.geometry.height() <= 0)
        return std::nullopt;
    return state;
}

void WindowStateStore::save(const QString& label, const WindowState& state) const {
    QJsonObject all;
    QFile existing(filePath_);
    // Read first so that entries for other labels survive. An unreadable or corrupt file is
    // replaced by one holding only this label.
    if (existing.open(QIODevice::ReadOnly))
        all = QJsonDocument::fromJson(existing.readAll()).object();
    existing.close();
    all.insert(label, QJsonObject{{QStringLiteral("x"), state.geometry.x()},
                                  {QStringLiteral("y"), state.geometry.y()},
                                  {QStringLiteral("width"), state.geometry.width()},
                                  {QStringLiteral("height"), state.geometry.height()},
                                  {QStringLiteral("maximized"), state.maximized}});
    QString error;
    if (!writePrivateFile(filePath_, QJsonDocument(all).toJson(), &error))
        qWarning().noquote() << "could not save the window state:" << error;
}

WindowState WindowStateStore::capture(const QWidget& window) {
    const bool maximized = window.isMaximized();
    // For a maximized window, geometry() would be the maximized size; normalGeometry is the size
    // it returns to when unmaximized.
    return {maximized ? window.normalGeometry() : window.geometry(), maximized};
}

} // namespace vorpin
