#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorpin {

// The interface's persistent key-value storage: text values under fixed keys ("switch2_...").
// Backed by one JSON file that only the user can read (0600: it holds the local API token);
// every change is written atomically and flushed to disk, so a crash leaves either the old or
// the new file, never half of one. Reads never fail (a value
// that cannot be read is absent) and a failed write is logged and otherwise ignored.
class KeyValueStore {
public:
    // An empty path keeps everything in memory (tests).
    explicit KeyValueStore(QString filePath = {});

    std::optional<QString> get(const QString& key) const;
    QString value(const QString& key, const QString& fallback = {}) const;
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    QStringList keys() const { return values_.keys(); }

    const QString& filePath() const { return filePath_; }

    // Called with the key after each change (a new value, or a removal); one observer.
    void setChangeObserver(std::function<void(const QString& key)> observer) { observer_ = std::move(observer); }

private:
    void load();
    void moveAside(const QString& reason);
    void persist();

    QString filePath_;
    QHash<QString, QString> values_;
    std::function<void(const QString& key)> observer_;
};

} // namespace vorpin
