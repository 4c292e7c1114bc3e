/*
 * Builds the values the page reads on its first frame and the script that publishes them.
 * isPageStartKey tells a caller which stored keys feed those values.
 */
#include "app/PageStart.h"

#include "extras/Seasons.h"
#include "page/StoreCommands.h"
#include "runtime/KeyValueStore.h"

#include <QJsonDocument>

namespace vorpin {

using page::NAV_HIDDEN_KEY;

QJsonObject pageStartValues(const KeyValueStore& store, const extras::Seasons& seasons) {
    // navHidden is true only when the stored text is exactly "1"; a missing key or any other text
    // gives false.
    return {{QStringLiteral("navHidden"), store.value(NAV_HIDDEN_KEY) == QLatin1String("1")},
            {QStringLiteral("seasons"), toJson(seasons)}};
}

bool isPageStartKey(const QString& key) {
    return key == NAV_HIDDEN_KEY;
}

QString pageStartScript(const QJsonObject& values) {
    const QString json = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    // The values are compact one-line JSON spliced into the script. Because defineProperty is
    // given no writable or configurable flag, the page cannot reassign or delete vorpinStart.
    return QStringLiteral("Object.defineProperty(window, \"vorpinStart\", {value: Object.freeze(%1)});").arg(json);
}

} // namespace vorpin
