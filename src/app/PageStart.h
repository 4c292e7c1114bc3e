#pragma once

#include <QJsonObject>
#include <QString>

namespace vorpin {

class KeyValueStore;
namespace extras {
struct Seasons;
}

// What the page needs for its very first frame, before any command could answer: whether the
// navigation bar starts hidden ("navHidden", from switch2_nav_hidden) and the run's seasonal
// decorations ("seasons": {halloween, christmas}).
QJsonObject pageStartValues(const KeyValueStore& store, const extras::Seasons& seasons);

// True for the stored keys that pageStartValues reads.
bool isPageStartKey(const QString& key);

// A script for the document's creation that publishes the values as the read-only, frozen
// window.vorpinStart.
QString pageStartScript(const QJsonObject& values);

} // namespace vorpin
