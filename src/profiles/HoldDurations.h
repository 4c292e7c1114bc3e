#pragma once

#include "profiles/ProfileLimits.h"
#include "runtime/Observers.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace vorpin {
class KeyValueStore;
class Scheduler;
} // namespace vorpin

namespace vorpin::profiles {

inline constexpr int DEFAULT_HOLD_DURATION = 30;
inline constexpr int MIN_HOLD_DURATION = 15; // what the control screen sets and reports may change
inline constexpr qint64 LOCAL_EDIT_WINS_MS = 5000;

// A hold duration as the screens set it: rounded, halves up, into 15 to 90 s.
int clampHoldDuration(double seconds);

inline const QString HOLD_DURATIONS_KEY = QStringLiteral("switch2_hold_durations");
inline const QString LEGACY_HOLD_DURATION_KEY = QStringLiteral("switch2_hold_duration");

// The interface's own hold duration per profile (1 to 5), kept apart from the hold times the
// rig reports. Saved after every change; a fresh local edit wins over rig reports for 5 s.
class HoldDurations {
public:
    HoldDurations(KeyValueStore& store, Scheduler& scheduler);

    // 30 for a profile without an entry.
    int holdDuration(int profile) const;
    std::optional<int> storedHoldDuration(int profile) const;
    const QMap<int, int>& all() const { return durations_; }

    // Sets a profile's duration (callers clamp first) and remembers the time as its last local
    // edit. Profiles outside 1 to 5 are ignored.
    void updateHoldDuration(int profile, int seconds);

    // Takes the rig's reported hold times: a value within 15 to 90 replaces the stored one
    // unless that profile was edited here less than 5000 ms ago. True when something changed.
    bool reconcile(const QMap<int, int>& reported);

    // Called after every change.
    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }
    void removeChangeObserver(Observers<>::Id id) { changed_.remove(id); }

private:
    void load();
    std::optional<QMap<int, int>> readStoredMap() const;
    void save();

    KeyValueStore& store_;
    Scheduler& scheduler_;
    QMap<int, int> durations_;
    QHash<int, qint64> lastLocalEditMs_;
    Observers<> changed_;
};

} // namespace vorpin::profiles
