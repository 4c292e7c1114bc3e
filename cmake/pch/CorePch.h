// Headers nearly every file of the areas includes, parsed once per build tree instead of once
// per file (see cmake/VorpinPch.cmake). Only Qt Core, QCoro and the standard library: a header
// of one area here would rebuild every file whenever it changes.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
