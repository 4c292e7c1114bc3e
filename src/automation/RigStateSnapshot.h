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

// buildSnapshot that keeps its last answer: the local side asks four times a second, nearly
// always for the same inputs, and comparing them costs a fraction of building the object again.
class SnapshotCache {
public:
    RigStateSnapshot get(const rig::RigState& state, bool stealth, const QMap<int, int>& holdDurations,
                         const std::optional<QStringList>& profileNames);

private:
    struct Inputs {
        rig::RigState state;
        bool stealth = false;
        QMap<int, int> holdDurations;
        std::optional<QStringList> profileNames;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    std::optional<Inputs> inputs_;
    RigStateSnapshot snapshot_;
};

} // namespace vorpin::automation
