#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>

namespace vorpin {

// Pushes a named event ("ble:scan", "rig:state") with one JSON payload to the page.
using EventSink = std::function<void(const QString& name, const QJsonValue& payload)>;

} // namespace vorpin
