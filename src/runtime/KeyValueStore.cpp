/*
 * Keeps a string-to-string map in memory, filled once from a JSON object file when constructed and
 * rewritten whole after each change. set and remove first change the map, then call persist, then
 * tell the single observer the key. A value equal to the stored one, or the removal of a missing
 * key, writes nothing and tells no one. load narrows the file to its owner before reading it and
 * skips values that are not strings. A file that cannot be opened or is not a JSON object is
 * renamed under a timestamped name, so the next save cannot overwrite it.
 */
#include "runtime/KeyValueStore.h"

#include "runtime/PrivateFiles.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorpin {

KeyValueStore::KeyValueStore(QString filePath) : filePath_(std::move(filePath)) {
    load();
}

std::optional<QString> KeyValueStore::get(const QString& key) const {
    auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

QString KeyValueStore::value(const QString& key, const QString& fallback) const {
    return get(key).value_or(fallback);
}

void KeyValueStore::set(const QString& key, const QString& value) {
    auto it = values_.find(key);
    // Setting the same text again returns here, so repeated writes of an unchanged setting cost no
    // disk write and wake no observer.
    if (it != values_.end() && *it == value)
        return;
    values_.insert(key, value);
    persist();
    if (observer_)
        observer_(key);
}

void KeyValueStore::remove(const QString& key) {
    // QHash::remove returns how many entries it removed; zero means the key was absent.
    if (!values_.remove(key))
        return;
    persist();
    if (observer_)
        observer_(key);
}

void KeyValueStore::load() {
    if (filePath_.isEmpty() || !QFile::exists(filePath_))
        return;
    // Permissions are narrowed before the read, even when the read then fails and the file is
    // moved aside.
    narrowToOwner(filePath_); // left readable by others by an older version
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(file.errorString());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // Valid JSON that is an array or a scalar counts as damaged too, with the reason "not an
    // object".
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        moveAside(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object"));
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Numbers, booleans and nested values are dropped here; persist writes only values_, so
        // the next change removes them from the file.
        if (it->isString())
            values_.insert(it.key(), it->toString());
    }
}

// A damaged store is kept for inspection, never deleted; the app starts from defaults.
void KeyValueStore::moveAside(const QString& reason) {
    // Two damaged stores met within one millisecond must not share a name: the second would
    // stay in place and be overwritten by the next save.
    const QString stamped = filePath_ + QStringLiteral(".corrupt-") +
                            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz"));
    QString aside = stamped;
    // The first free name wins: the stamped name, then stamped-2, stamped-3 and so on.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stamped + QLatin1Char('-') + QString::number(n);
    // When the rename fails, the damaged file stays at filePath_ and the next persist replaces it.
    const bool moved = QFile::rename(filePath_, aside);
    qWarning().noquote() << "store" << filePath_ << "unreadable (" + reason + "), starting with defaults;"
                         << (moved ? "moved to " + aside : QStringLiteral("could not move it aside"));
}

void KeyValueStore::persist() {
    if (filePath_.isEmpty())
        return;
    QJsonObject object;
    // The whole map is written each time, so the file always holds every current key.
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
        object.insert(it.key(), it.value());
    QString error;
    if (!writePrivateFile(filePath_, QJsonDocument(object).toJson(QJsonDocument::Compact), &error))
        qWarning().noquote() << "store write failed:" << error;
}

} // namespace vorpin
