#pragma once

#include "automation/RigStateSnapshot.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::rig {
class RigFacade;
}

namespace vorpin::automation {

// What the executor reads and calls. Every reader returns the newest value at the moment of
// the call; the rig's record and operations come through the facade.
struct AutomationContext {
    rig::RigFacade& rig;
    std::function<bool()> stealth;                            // the Advanced stealth setting
    std::function<bool()> cleaning;                           // cleaning assist is running
    std::function<QMap<int, int>()> holdDurations;            // the interface's, per profile
    std::function<std::optional<QStringList>()> profileNames; // the rig's five, when known
    std::function<void(int profile, int seconds)> updateHoldDuration;
    std::function<void(bool enabled)> setStealth; // turns the setting on or off
    std::shared_ptr<SnapshotCache> snapshots = std::make_shared<SnapshotCache>();

    RigStateSnapshot snapshot() const;
};

// Runs one command against the rig with the checks the screens apply, and answers with the
// snapshot after it. Refusals throw CommandRefusal; any other failure passes through.
QCoro::Task<QJsonObject> executeCommand(QString action, QJsonValue args, const AutomationContext& context);

} // namespace vorpin::automation
