/*
 * Ties local rigs to the account's device rows. A rig's serial fingerprint and name/type
 * fingerprint go to the backend to find or make a device id, and two stored JSON lists remember
 * which serial keys were claimed or ignored. matchDevice shares one backend call among overlapping
 * calls for the same key through a waiter set held in pending_. ownedDevice first looks a device
 * up without making one, and falls back to matchDevice only when this machine claimed the serial
 * before. Listing, renaming, removing and stat repair pass straight to the backend and turn its
 * errors into display text.
 */
#include "social/SocialDevices.h"

#include "runtime/KeyValueStore.h"
#include "social/DeviceBackend.h"
#include "social/DeviceKeys.h"
#include "social/ErrorDisplay.h"
#include "social/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vorpin::social {
namespace {

// The error code on which findDevice answers "no device" instead of failing.
const QString NOT_FOUND_PROCEDURE = QStringLiteral("PGRST202");

// Turns a backend answer with no payload into a Status: any error becomes its display text,
// otherwise the Status is ok.
Status statusOf(const Answer<Done>& answer) {
    return answer.error ? Status::fail(errorDisplayText(*answer.error)) : Status::ok();
}

// A device id as the procedures answer it: text, or null for none.
std::optional<QString> deviceIdOf(const QJsonValue& value) {
    // An empty string counts as no id, just like null or any value that is not text.
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

// The coalescing key for matchDevice joins the three parts with '|', and a missing name key leaves
// the last part empty: type "x", serial key "s" and no name key give "x|s|".
QString pendingKey(const QString& type, const QString& serialKey, const std::optional<QString>& nameKey) {
    return type + u'|' + serialKey + u'|' + nameKey.value_or(QString());
}

} // namespace

ClaimedRig claimedRigFromRow(const QJsonObject& row) {
    ClaimedRig rig;
    rig.id = textOf(row.value(QStringLiteral("id")));
    rig.deviceType = textOf(row.value(QStringLiteral("device_type")));
    const QJsonValue nickname = row.value(QStringLiteral("nickname"));
    // A nickname that is not text, such as null, leaves the field unset rather than empty.
    if (nickname.isString())
        rig.nickname = nickname.toString();
    rig.shareCode = textOf(row.value(QStringLiteral("share_code")));
    rig.profilesUpdatedAt = textOf(row.value(QStringLiteral("profiles_updated_at")));
    rig.createdAt = textOf(row.value(QStringLiteral("created_at")));
    QJsonValue stats = row.value(QStringLiteral("device_stats"));
    // An array is unwrapped to its first element and an empty one becomes null, so the totals stay
    // 0 unless an object is found.
    if (stats.isArray())
        stats = stats.toArray().isEmpty() ? QJsonValue() : stats.toArray().first();
    if (stats.isObject()) {
        rig.totalCycles = numberOf(stats.toObject().value(QStringLiteral("total_cycles")));
        rig.totalSeconds = numberOf(stats.toObject().value(QStringLiteral("total_seconds")));
    }
    return rig;
}

SocialDevices::SocialDevices(DeviceBackend& backend, KeyValueStore& store) : backend_(backend), store_(store) {}

QSet<QString> SocialDevices::readList(const QString& key) const {
    QSet<QString> keys;
    const QJsonDocument doc = QJsonDocument::fromJson(store_.value(key).toUtf8());
    for (const QJsonValue& entry : doc.array())
        if (entry.isString())
            keys.insert(entry.toString());
    return keys;
}

void SocialDevices::writeList(const QString& key, const QSet<QString>& keys) {
    QStringList sorted(keys.begin(), keys.end());
    // Sorting makes the same set always store the same text, whatever the hash order.
    sorted.sort();
    store_.set(key,
               QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact)));
}

QCoro::Task<Result<QString>> SocialDevices::matchDevice(RigIdentity rig) {
    const auto serialKey = serialFingerprint(rig.serial);
    // Without a serial there is no key, so matching fails with the display text before anything
    // reaches the backend.
    if (!serialKey)
        co_return Result<QString>::fail(QString::fromUtf8(NO_SERIAL_TEXT));
    const auto nameKey = deviceFingerprint(rig.name, rig.type);
    const QString key = pendingKey(rig.type, *serialKey, nameKey);
    // A call already running for this key is joined and its result returned, with no second
    // backend call.
    if (const auto inFlight = pending_.value(key)) {
        co_return co_await inFlight->join();
    }
    auto waiters = std::make_shared<Waiters<Result<QString>>>();
    // The entry is registered before the await so that calls arriving while the backend call runs
    // will find it.
    pending_.insert(key, waiters);
    const Result<QString> result = co_await callMatch(*serialKey, nameKey, rig.type);
    // The entry is removed only if it is still this call's own, so a newer entry under the same
    // key is left alone.
    if (pending_.value(key) == waiters)
        pending_.remove(key);
    // The waiters are finished after the entry is removed, so a call arriving afterwards starts a
    // fresh backend call.
    waiters->finish(result);
    co_return result;
}

QCoro::Task<Result<QString>> SocialDevices::callMatch(QString serialKey, std::optional<QString> nameKey, QString type) {
    const Answer<QJsonValue> answer = co_await backend_.matchDevice(serialKey, nameKey, type);
    if (answer.error)
        co_return displayedFailure<QString>(*answer.error);
    // A success whose data is missing, null, not text or empty text is reported as unreadable.
    const auto id = deviceIdOf(answer.data.value_or(QJsonValue()));
    if (!id)
        co_return Result<QString>::fail(QString::fromUtf8(UNREADABLE_TEXT));
    co_return Result<QString>::ok(*id);
}

QCoro::Task<Result<std::optional<QString>>> SocialDevices::findDevice(RigIdentity rig) {
    using R = Result<std::optional<QString>>;
    const auto serialKey = serialFingerprint(rig.serial);
    // A rig without a serial has no device; this is an ok none, not a failure as in matchDevice.
    if (!serialKey)
        co_return R::ok(std::nullopt);
    const auto nameKey = deviceFingerprint(rig.name, rig.type);
    const Answer<QJsonValue> answer = co_await backend_.findDevice(*serialKey, nameKey, rig.type);
    if (answer.error) {
        // A backend without the procedure knows no device.
        if (answer.error->code == NOT_FOUND_PROCEDURE)
            co_return R::ok(std::nullopt);
        co_return displayedFailure<std::optional<QString>>(*answer.error);
    }
    co_return R::ok(deviceIdOf(answer.data.value_or(QJsonValue())));
}

QCoro::Task<Result<std::optional<QString>>> SocialDevices::ownedDevice(RigIdentity rig) {
    using R = Result<std::optional<QString>>;
    const R found = co_await findDevice(rig);
    // A failure or a found id is returned as it is; only an ok none goes on to check the claimed
    // list.
    if (!found || found.value())
        co_return found;
    const auto serialKey = serialFingerprint(rig.serial);
    // Only a serial key in the stored claimed list lets the rig be attached again; otherwise the
    // answer is none.
    if (!serialKey || !readList(CLAIMED_RIGS_KEY).contains(*serialKey))
        co_return R::ok(std::nullopt);
    // Claimed here before: attach it to this account again.
    const Result<QString> matched = co_await matchDevice(rig);
    if (!matched)
        co_return R::fail(matched.error());
    co_return R::ok(matched.value());
}

QCoro::Task<Result<QString>> SocialDevices::claimRig(RigIdentity rig) {
    const Result<QString> matched = co_await matchDevice(rig);
    if (!matched)
        co_return matched;
    // matchDevice succeeds only when the serial has a fingerprint, so the value is present here.
    const QString serialKey = *serialFingerprint(rig.serial);
    // Claiming undoes any ignore, both for this run and in the stored list; the stored list is
    // rewritten only when the key was in it.
    ignoredThisRun_.remove(serialKey);
    QSet<QString> ignored = readList(IGNORED_RIGS_KEY);
    if (ignored.remove(serialKey))
        writeList(IGNORED_RIGS_KEY, ignored);
    QSet<QString> claimed = readList(CLAIMED_RIGS_KEY);
    claimed.insert(serialKey);
    writeList(CLAIMED_RIGS_KEY, claimed);
    co_return matched;
}

void SocialDevices::ignoreRig(const std::optional<QString>& serial, bool persist) {
    const auto serialKey = serialFingerprint(serial);
    if (!serialKey)
        return;
    // The run-only set is always updated; persist also adds the key to the stored list.
    ignoredThisRun_.insert(*serialKey);
    if (!persist)
        return;
    QSet<QString> ignored = readList(IGNORED_RIGS_KEY);
    ignored.insert(*serialKey);
    writeList(IGNORED_RIGS_KEY, ignored);
}

bool SocialDevices::isRigIgnored(const std::optional<QString>& serial) const {
    const auto serialKey = serialFingerprint(serial);
    // A rig without a serial is never ignored.
    return serialKey && (ignoredThisRun_.contains(*serialKey) || readList(IGNORED_RIGS_KEY).contains(*serialKey));
}

void SocialDevices::clearClaimedRigs() {
    writeList(CLAIMED_RIGS_KEY, {});
}

QCoro::Task<Result<QList<ClaimedRig>>> SocialDevices::listDevices() {
    using R = Result<QList<ClaimedRig>>;
    // Without a stored user id there is nothing to list, so the answer is an empty list and no
    // rows are read.
    const auto userId = co_await backend_.storedUserId();
    if (!userId)
        co_return R::ok({});
    Answer<QJsonValue> rows = co_await backend_.readDevices(*userId, true);
    // Without the embedded totals the rigs still list, with 0 cycles and 0 time.
    if (rows.error)
        rows = co_await backend_.readDevices(*userId, false);
    if (rows.error)
        co_return displayedFailure<QList<ClaimedRig>>(*rows.error);
    QList<ClaimedRig> rigs;
    // Data that is not an array reads as an empty list, and rows that are not objects are skipped.
    for (const QJsonValue& row : rows.data.value_or(QJsonValue()).toArray())
        if (row.isObject())
            rigs.append(claimedRigFromRow(row.toObject()));
    co_return R::ok(rigs);
}

QCoro::Task<Status> SocialDevices::renameSlot(QString deviceId, QString nickname) {
    // The name is trimmed, then cut to NICKNAME_MAX characters, so "  Bench  " becomes "Bench";
    // blank input clears the nickname by storing null.
    const QString cut = nickname.trimmed().left(NICKNAME_MAX);
    const QJsonValue stored = cut.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(cut);
    const QJsonObject columns{{QStringLiteral("nickname"), stored}};
    co_return statusOf(co_await backend_.updateDevice(deviceId, columns));
}

QCoro::Task<Status> SocialDevices::removeSlot(QString deviceId) {
    const Status removed = statusOf(co_await backend_.deleteDevice(deviceId));
    // After a successful delete the whole claimed list is cleared, not just this rig's entry, so
    // ownedDevice no longer reattaches any rig by its serial.
    if (removed)
        clearClaimedRigs();
    co_return removed;
}

QCoro::Task<Status> SocialDevices::repairDeviceStats(QString deviceId, QJsonObject values) {
    // The id is added as "p_device_id" beside the caller's values and replaces any such key they
    // carried.
    values.insert(QStringLiteral("p_device_id"), deviceId);
    co_return statusOf(co_await backend_.repairDeviceStats(values));
}

} // namespace vorpin::social
