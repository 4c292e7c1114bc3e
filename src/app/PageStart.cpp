#include "app/PageStart.h"

#include "runtime/KeyValueStore.h"

#include <QJsonDocument>

namespace vorpin {
namespace {

const QString kNavHiddenKey = QStringLiteral("switch2_nav_hidden");

} // namespace

QJsonObject pageStartValues(const KeyValueStore& store) {
    return {{QStringLiteral("navHidden"), store.value(kNavHiddenKey) == QLatin1String("1")}};
}

bool isPageStartKey(const QString& key) {
    return key == kNavHiddenKey;
}

QString pageStartScript(const QJsonObject& values) {
    const QString json = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    return QStringLiteral("Object.defineProperty(window, \"vorpinStart\", {value: Object.freeze(%1)});").arg(json);
}

} // namespace vorpin
