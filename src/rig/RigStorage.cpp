/*
 * Builds the storage keys for a rig's serial and name, reads the stored per-profile maps into the
 * state record, and writes them back. Loading parses each key's text as a JSON object. It keeps
 * the members whose key is a decimal profile number and whose value reads as a whole number or a
 * curve, and it stops at the first value that does not parse. Writing goes through a
 * ProfileMapStorage, which keeps a copy of the map it last wrote under each key and skips a write
 * whose map equals it.
 */
#include "rig/RigStorage.h"

#include "runtime/Result.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace vorpin::rig {

QString deviceSerialKey(const std::optional<QString>& deviceType) {
    return QStringLiteral("switch2_device_serial_") + deviceType.value_or(QStringLiteral("unknown"));
}

QString deviceNameKey(const std::optional<QString>& deviceType) {
    return QStringLiteral("switch2_device_name_") + deviceType.value_or(QStringLiteral("unknown"));
}

namespace {

QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A stored number as a whole number; anything else (or beyond int) is no value.
std::optional<int> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Halves round up: 2.5 gives 3, -2.5 gives -2, 2.4 gives 2.
    const double rounded = std::floor(value.toDouble() + 0.5);
    // Written as a negated range test so that NaN, for which every comparison is false, is also
    // rejected.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(rounded);
}

Result<QJsonObject> parseObject(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return Result<QJsonObject>::fail(error.errorString());
    if (!document.isObject())
        return Result<QJsonObject>::fail(QStringLiteral("not a JSON object"));
    return Result<QJsonObject>::ok(document.object());
}

// Members keyed by a profile number; members with another key or an unusable value are skipped.
template <class Value, class Read> QMap<int, Value> byProfile(const QJsonObject& object, Read read) {
    QMap<int, Value> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool isNumber = false;
        // A key "3" gives profile 3; a key "x" fails the conversion and the member is skipped.
        const int profile = it.key().toInt(&isNumber);
        if (!isNumber)
            continue;
        if (const std::optional<Value> value = read(it.value()))
            map.insert(profile, *value);
    }
    return map;
}

std::optional<Curve> storedCurve(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    Curve curve;
    for (const QJsonValue& entry : value.toArray()) {
        // An entry that is not an object reads as an empty object, so both fields are missing and
        // the point is skipped.
        const std::optional<int> tempF = wholeNumber(entry.toObject().value(QStringLiteral("tempF")));
        const std::optional<int> timeSecs = wholeNumber(entry.toObject().value(QStringLiteral("timeSecs")));
        // Kept points stay in their stored order; an array with no usable points still yields an
        // empty curve, which is stored for its profile.
        if (tempF && timeSecs && *tempF >= profiles::MIN_TEMP_F)
            curve.append(CurvePoint{*tempF, *timeSecs});
    }
    return curve;
}

// Reads one stored map into `into`; false when its value is unreadable.
template <class Map, class Read> bool loadMap(const KeyValueStore& store, const QString& key, Map& into, Read read) {
    const std::optional<QString> text = store.get(key);
    // A missing key counts as success, so the maps after it are still loaded and `into` is left as
    // it was.
    if (!text)
        return true;
    const Result<QJsonObject> object = parseObject(*text);
    if (!object) {
        qWarning().noquote() << "Failed to load profile data:" << key + u':' << object.error();
        return false;
    }
    // Replaces the whole map, so entries it held before are dropped even when the stored object
    // has no usable members.
    into = byProfile<typename Map::mapped_type>(object.value(), read);
    return true;
}

} // namespace

void loadStoredProfileMaps(const KeyValueStore& store, RigState& state) {
    const auto number = [](const QJsonValue& v) { return wholeNumber(v); };
    if (!loadMap(store, PROFILE_MODES_KEY, state.profileModes, number))
        return;
    if (!loadMap(store, PROFILE_CUSTOM_CURVES_KEY, state.profileCustomCurves, storedCurve))
        return;
    if (!loadMap(store, PROFILE_TEMPS_KEY, state.profileTemps, number))
        return;
    // Its result is not checked because no map is loaded after it.
    loadMap(store, PROFILE_HOLD_TIMES_KEY, state.profileHoldTimes, number);
}

void ProfileMapStorage::storeValues(const QString& key, const ProfileValues& values) {
    auto last = lastValues_.constFind(key);
    // The first write under a key has no recorded map, so it always goes to the store.
    if (last != lastValues_.constEnd() && *last == values)
        return;
    store_.set(key, compactJson(toJson(values)));
    lastValues_.insert(key, values);
}

void ProfileMapStorage::storeCurves(const ProfileCurves& curves) {
    // lastCurves_ starts empty and an empty optional never equals a map, so the first call always
    // writes, even for an empty map.
    if (lastCurves_ == curves)
        return;
    store_.set(PROFILE_CUSTOM_CURVES_KEY, compactJson(toJson(curves)));
    lastCurves_ = curves;
}

} // namespace vorpin::rig
