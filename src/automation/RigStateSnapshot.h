#pragma once

#include "rig/RigState.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <optional>

namespace vorpin::automation {

// The rig state as automation readers see it: what commands answer with and what the local
// server and the cloud publish.
using RigStateSnapshot = QJsonObject;

// holdDurations: the interface's own hold duration per profile (only profiles that have one);
// profileNames: the connected rig's five profile names, when known (an empty text for a profile without one).
RigStateSnapshot buildSnapshot(const rig::RigState& state, bool stealth, const QMap<int, int>& holdDurations,
                               const std::optional<QStringList>& profileNames);

} // namespace vorpin::automation
