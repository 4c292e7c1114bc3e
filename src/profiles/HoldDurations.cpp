/*
 * Keeps hold durations per profile in memory. They are loaded from a JSON object in the key-value
 * store, or from one legacy value copied to every profile. After each change the whole map is
 * written back and observers are notified. Local edits stamp the scheduler's time so reconcile
 * ignores rig reports for that profile during the next 5 s.
 */
#include "profiles/HoldDurations.h"

#include "profiles/NumberText.h"
#include "profiles/Rounding.h"
#include "runtime/KeyValueStore.h"
#include "runtime/Scheduler.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorpin::profiles {
namespace {

// The older single duration for every profile: read as a whole number and raised to at least
// 15; an unreadable value or 0 means the default.
int legacyDuration(const std::optional<QString>& text) {
    // Examples: "45s" gives 45, "10" is raised to 15, and "0" or "abc" give the default 30.
    const auto value = text ? readLeadingInteger(*text) : std::nullopt;
    if (!value || *value == 0)
        return DEFAULT_HOLD_DURATION;
    return clampHoldDuration(*value);
}

} // namespace

int clampHoldDuration(double seconds) {
    return roundClamp(seconds, MIN_HOLD_DURATION, MAX_HOLD_TIME_SECS);
}

HoldDurations::HoldDurations(KeyValueStore& store, Scheduler& scheduler) : store_(store), scheduler_(scheduler) {
    load();
}

int HoldDurations::holdDuration(int profile) const {
    return durations_.value(profile, DEFAULT_HOLD_DURATION);
}

std::optional<int> HoldDurations::storedHoldDuration(int profile) const {
    const auto it = durations_.constFind(profile);
    return it == durations_.constEnd() ? std::nullopt : std::optional<int>(*it);
}

void HoldDurations::updateHoldDuration(int profile, int seconds) {
    if (!isProfileNumber(profile))
        return;
    // The edit time is stamped even when the value is unchanged, so re-setting the same value
    // still holds off rig reports for 5 s.
    lastLocalEditMs_.insert(profile, scheduler_.nowMs());
    // The -1 fallback makes a missing entry always count as different.
    if (durations_.value(profile, -1) == seconds)
        return;
    durations_.insert(profile, seconds);
    save();
}

bool HoldDurations::reconcile(const QMap<int, int>& reported) {
    const qint64 now = scheduler_.nowMs();
    bool changed = false;
    for (auto it = reported.constBegin(); it != reported.constEnd(); ++it) {
        const int profile = it.key();
        const int seconds = it.value();
        // Reports outside 15 to 90 s or for non-profile numbers are dropped, not clamped.
        if (!isProfileNumber(profile) || seconds < MIN_HOLD_DURATION || seconds > MAX_HOLD_TIME_SECS)
            continue;
        const auto edited = lastLocalEditMs_.constFind(profile);
        // Example: an edit at 10000 ms makes this profile ignore reports until 15000 ms.
        if (edited != lastLocalEditMs_.constEnd() && now - *edited < LOCAL_EDIT_WINS_MS)
            continue;
        if (durations_.value(profile, -1) == seconds)
            continue;
        durations_.insert(profile, seconds);
        changed = true;
    }
    // One save covers every profile changed by this report.
    if (changed)
        save();
    return changed;
}

void HoldDurations::load() {
    if (const auto stored = readStoredMap()) {
        // A readable stored object replaces the legacy value entirely; profiles missing from it
        // then read as 30 through holdDuration.
        durations_ = *stored;
        return;
    }
    // The legacy value is applied in memory only and is first written under the new key on the
    // next save.
    const int all = legacyDuration(store_.get(LEGACY_HOLD_DURATION_KEY));
    for (int profile = FIRST_PROFILE; profile <= LAST_PROFILE; ++profile)
        durations_.insert(profile, all);
}

// The stored object, or nullopt when it is absent or not a JSON object. Entries that are not
// a profile number with a number are skipped; values are kept within 0 to 90 s (a whole
// profile may be written with less than 15 s).
std::optional<QMap<int, int>> HoldDurations::readStoredMap() const {
    const auto text = store_.get(HOLD_DURATIONS_KEY);
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    QMap<int, int> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool isNumber = false;
        const int profile = it.key().toInt(&isNumber);
        if (isNumber && isProfileNumber(profile) && it->isDouble())
            map.insert(profile, roundClamp(it->toDouble(), 0, MAX_HOLD_TIME_SECS));
    }
    return map;
}

void HoldDurations::save() {
    QJsonObject object;
    for (auto it = durations_.constBegin(); it != durations_.constEnd(); ++it)
        object.insert(QString::number(it.key()), it.value());
    store_.set(HOLD_DURATIONS_KEY, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // Observers run after the store is written, for local edits and reconciles alike.
    changed_.notify();
}

} // namespace vorpin::profiles
