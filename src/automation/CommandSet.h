#pragma once

#include "profiles/HeatCurve.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace vorpin::automation {

// The commands refused while the rig is heating.
inline const QStringList LOCKED_WHILE_FIRING{QStringLiteral("set_temperature"), QStringLiteral("set_mode"),
                                             QStringLiteral("set_curve"), QStringLiteral("set_hold_time"),
                                             QStringLiteral("set_profile")};

// Key of a mode code, or nullopt for a code outside the heat-mode table.
std::optional<QString> modeKeyOfCode(int code);

// Lower-case letters and digits only: how names typed by callers are compared.
QString reduceName(const QString& text);

// A mode given by key (any case, punctuation ignored) or by code number; throws CommandRefusal.
int modeCodeArgument(const QJsonValue& mode);

// A JSON number that is an integer within low..high; throws CommandRefusal
// "{name} must be a whole number from {low} to {high}" otherwise (texts are not converted).
int wholeNumber(const QJsonValue& value, int low, int high, const QString& name);

// The points of set_curve as the rig takes them; throws CommandRefusal with the first problem.
profiles::Curve checkCurve(const QJsonValue& points);

// One line saying what a command did, for the notice.
QString describeCommand(const QString& action, const QJsonValue& args);

} // namespace vorpin::automation
