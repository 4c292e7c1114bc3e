/*
 * Decides whether a connected rig's profiles and statistics should go up to the account, and sends
 * them. syncDevice builds a share code of the profile slots and a fingerprint text of it and the
 * stats. skipReason compares these against the fingerprint and time stored per rig type in the
 * key-value store, and both keys are rewritten only after a successful device update. Ownership is
 * checked through SocialDevices before any write, and the StillCurrent callback is checked after
 * each awaited step so a result for a swapped rig is dropped. repairStats sends "p_"-prefixed
 * stats for a named device, and clearSyncState forgets the stored keys.
 */
#include "socialsync/SocialSync.h"

#include "profiles/HeatModes.h"
#include "profiles/ShareCode.h"
#include "runtime/KeyValueStore.h"
#include "social/DeviceBackend.h"
#include "social/DeviceKeys.h"
#include "social/ErrorDisplay.h"
#include "social/SocialDevices.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace vorpin::socialsync {
namespace {

using rig::RigState;

// Hold time given to a slot whose hold time hasn't been reported.
constexpr int DEFAULT_HOLD_SECS = 30;
// The lowest linkA3 at which linkIdentity accepts the link.
constexpr int LINK_READY_A3 = 5;
// The rig types whose keys clearSyncState removes; keys of any other type stay stored.
const QString TYPES[] = {QStringLiteral("switch2"), QStringLiteral("switchgo")};

const QString CONNECT_FIRST = QStringLiteral("Connect this rig first.");
const QString STATS_NOT_READY =
    QStringLiteral("The rig hasn't finished sending its stats. Give it a few seconds and try again.");
const QString NOT_THIS_RIG =
    QStringLiteral("That isn't the rig you're connected to. Connect it, then press Fix stats on it.");
const QString RIG_GONE = QStringLiteral("The rig disconnected. Reconnect it and try again.");

// A not-synced record with no device id and the reason constant as text.
SyncRecord notSynced(const char* reason) {
    return {false, QString(), QString::fromLatin1(reason)};
}

// A lone value can't be serialised by QJsonDocument, so it is wrapped in a one-element array and
// the brackets are cut off. For example, a string x gives ["x"], and mid(1, size - 2) leaves "x"
// with its quotes and escapes, which keeps the fingerprint valid JSON.
QString jsonText(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A Custom slot whose curve hasn't arrived would go up as an empty curve.
bool curvesComplete(const RigState& state) {
    for (auto it = state.profileModes.cbegin(); it != state.profileModes.cend(); ++it)
        if (it.value() == profiles::MODE_CUSTOM && state.profileCustomCurves.value(it.key()).isEmpty())
            return false;
    return true;
}

// The parts of a previous fingerprint that skipReason needs; false and 0 when there was none or a
// member is missing.
struct StoredFingerprint {
    bool statsWereNotReady = false;
    qint64 cycles = 0;
    qint64 secs = 0;
};

// JSON numbers are doubles; a missing, null or text member counts as 0.
qint64 storedNumber(const QJsonValue& value) {
    return value.isDouble() ? static_cast<qint64>(value.toDouble()) : 0;
}

// Text that doesn't parse gives an empty object, so every member falls back to its default.
// statsWereNotReady is set only when statsReady was stored explicitly as false.
StoredFingerprint readStored(const std::optional<QString>& text) {
    StoredFingerprint stored;
    if (!text)
        return stored;
    const QJsonObject json = QJsonDocument::fromJson(text->toUtf8()).object();
    const QJsonValue ready = json.value(QStringLiteral("statsReady"));
    stored.statsWereNotReady = ready.isBool() && !ready.toBool();
    stored.cycles = storedNumber(json.value(QStringLiteral("cycles")));
    stored.secs = storedNumber(json.value(QStringLiteral("secs")));
    return stored;
}

} // namespace

// Slots 1 to 5 fill positions 0 to 4, and a slot with no reported temperature leaves its position
// at its default. A missing mode counts as steady, and a curve is copied only for a custom slot.
QString buildShareCode(const RigState& state) {
    profiles::ShareCodeSlots positions;
    for (int slot = 1; slot <= 5; ++slot) {
        if (!state.profileTemps.contains(slot))
            continue;
        profiles::SharedProfile profile;
        profile.temperature = state.profileTemps.value(slot);
        profile.holdTime = state.profileHoldTimes.value(slot, DEFAULT_HOLD_SECS);
        profile.modeIdx = profiles::shareIndexOfMode(state.profileModes.value(slot, profiles::MODE_STEADY));
        if (profile.modeIdx == profiles::shareIndexOfMode(profiles::MODE_CUSTOM))
            profile.customCurve = state.profileCustomCurves.value(slot);
        positions[static_cast<std::size_t>(slot - 1)] = profile;
    }
    return profiles::encodeShareCode(positions);
}

// Both counters must be above 0, so a rig reporting 0 cycles counts as not ready.
bool statsReady(const RigState& state) {
    return state.stats && state.stats->totalHeatingCycles > 0 && state.stats->totalTimeSeconds > 0;
}

// The members in this fixed order: the stored text is compared as it is.
QString uploadFingerprint(const RigState& state, const QString& shareCode) {
    const bool ready = statsReady(state);
    const auto& s = state.stats;
    // Favourites go in as JSON numbers, or as null when no stats were reported.
    const auto nullable = [&s](int rig::RigStats::*field) {
        return s ? jsonText((*s).*field) : QStringLiteral("null");
    };
    const auto number = [&s](int rig::RigStats::*field) { return QString::number(s ? (*s).*field : 0); };
    // Cycles stay 0 until the stats are ready, while the other counters use whatever was reported
    // (0 without stats). The chained .arg fills %10 after the first call has filled %1 to %9.
    return QStringLiteral("{\"shareCode\":%1,\"type\":%2,\"statsReady\":%3,\"cycles\":%4,\"day\":%5,\"charge\":%6,"
                          "\"secs\":%7,\"favTemp\":%8,\"favProfile\":%9,\"favHold\":%10}")
        .arg(jsonText(shareCode), jsonText(state.deviceType.value_or(QString())),
             ready ? QStringLiteral("true") : QStringLiteral("false"),
             QString::number(ready ? s->totalHeatingCycles : 0), number(&rig::RigStats::mostCyclesInADay),
             number(&rig::RigStats::totalChargeCycles), number(&rig::RigStats::totalTimeSeconds),
             nullable(&rig::RigStats::favoriteTempF), nullable(&rig::RigStats::favoriteHeatingProfile))
        .arg(nullable(&rig::RigStats::favoriteHoldTime));
}

// None unless the rig is connected and typed, linkA3 has reached LINK_READY_A3, and
// serialFingerprint gives a value for the serial.
std::optional<social::RigIdentity> linkIdentity(const RigState& state) {
    if (!state.connected || !state.deviceType || state.linkA3 < LINK_READY_A3 ||
        !social::serialFingerprint(state.linkSerial))
        return std::nullopt;
    return social::RigIdentity{state.linkName, *state.deviceType, state.linkSerial};
}

// With the prefix "p_", the keys become p_total_cycles, p_most_in_day and so on.
QJsonObject statsValues(const rig::RigStats& stats, const QString& prefix) {
    return {
        {prefix + QStringLiteral("total_cycles"), stats.totalHeatingCycles},
        {prefix + QStringLiteral("most_in_day"), stats.mostCyclesInADay},
        {prefix + QStringLiteral("charge_cycles"), stats.totalChargeCycles},
        {prefix + QStringLiteral("total_seconds"), stats.totalTimeSeconds},
        {prefix + QStringLiteral("fav_temp"), stats.favoriteTempF},
        {prefix + QStringLiteral("fav_profile"), stats.favoriteHeatingProfile},
        {prefix + QStringLiteral("fav_hold"), stats.favoriteHoldTime},
    };
}

// For example, LAST_SYNC_KEY and "switch2" give "switch2_social_last_sync_switch2".
QString syncKey(const QString& base, const QString& type) {
    return base + u'_' + type;
}

SocialSync::SocialSync(social::SocialDevices& devices, social::DeviceBackend& backend, KeyValueStore& store,
                       Scheduler& scheduler)
    : devices_(devices), backend_(backend), store_(store), scheduler_(scheduler) {}

// Comes from the scheduler's clock, so skipReason and the stored upload time use the same source.
qint64 SocialSync::wallMs() const {
    return scheduler_.localDateTime().toMSecsSinceEpoch();
}

// Unchanged, or changed too little too soon; none when the upload may go ahead.
std::optional<QString> SocialSync::skipReason(const RigState& state, const QString& fingerprint) const {
    // Requires deviceType to be set; syncDevice calls this only after linkIdentity succeeded, and
    // that needs it.
    const QString type = *state.deviceType;
    const auto storedText = store_.get(syncKey(LAST_PAYLOAD_KEY, type));
    // The members are written in a fixed order, so identical text means nothing changed. A missing
    // stored value never matches.
    if (storedText == fingerprint)
        return QString::fromLatin1(UNCHANGED);
    const StoredFingerprint stored = readStored(storedText);
    // Grown stats bypass the interval. For example, with 40 stored cycles and 41 now, the upload
    // goes ahead even 10 s after the last one. The same holds when the stats were stored as not
    // ready and are ready now.
    const bool grown =
        statsReady(state) && (stored.statsWereNotReady || state.stats->totalHeatingCycles > stored.cycles ||
                              state.stats->totalTimeSeconds > stored.secs);
    if (grown)
        return std::nullopt;
    // A missing key reads as 0, so elapsed is huge and the upload isn't held back. A last upload
    // 120000 ms ago gives elapsed 120000, below 300000, so it is too soon.
    const qint64 last = store_.value(syncKey(LAST_SYNC_KEY, type)).toLongLong();
    const qint64 elapsed = wallMs() - last;
    // A last time ahead of the clock (the clock was set back) doesn't hold uploads back.
    if (elapsed >= 0 && elapsed < UPLOAD_INTERVAL_MS)
        return QString::fromLatin1(TOO_SOON);
    return std::nullopt;
}

QCoro::Task<Result<SyncRecord>> SocialSync::syncDevice(RigState state, SyncOptions options) {
    using R = Result<SyncRecord>;
    const StillCurrent current = options.stillCurrent ? options.stillCurrent : [] { return true; };
    // The interval counts from the start of an upload, so that the next periodic run, 300000 ms
    // after this one began, isn't turned away as too soon by the upload's own round trips.
    const qint64 startedMs = wallMs();
    const auto rig = linkIdentity(state);
    // A rig is not ready while its identity is incomplete, its post-connect sync is still running,
    // or one of its custom curves is missing.
    if (!rig || state.postConnectSyncing || !curvesComplete(state))
        co_return R::ok(notSynced(NOT_READY));
    const QString shareCode = buildShareCode(state);
    const QString fingerprint = uploadFingerprint(state, shareCode);
    // force skips only the fingerprint and interval checks; readiness and ownership still apply.
    if (!options.force) {
        if (const auto reason = skipReason(state, fingerprint))
            co_return R::ok({false, QString(), *reason});
    }
    // Without a stored user id there is no account to write to; this counts as not ready, not as a
    // failure.
    if (!co_await backend_.storedUserId())
        co_return R::ok(notSynced(NOT_READY));
    // A lookup error is a failure, while an empty value means the rig is not one of this user's
    // devices.
    const auto owned = co_await devices_.ownedDevice(*rig);
    if (!owned)
        co_return R::fail(owned.error());
    if (!owned.value())
        co_return R::ok(notSynced(NOT_YOURS));
    const QString deviceId = *owned.value();
    // The connected rig may have changed during the await; a result for the old rig is dropped.
    if (!current())
        co_return R::ok(notSynced(RIG_CHANGED));
    // The stats row is written only when the stats are ready; otherwise only the share code goes
    // up.
    if (statsReady(state)) {
        QJsonObject row = statsValues(*state.stats, QString());
        row.insert(QStringLiteral("device_id"), deviceId);
        const auto stored = co_await backend_.upsertDeviceStats(row);
        if (stored.error)
            co_return R::fail(social::errorDisplayText(*stored.error));
        if (!current())
            co_return R::ok(notSynced(RIG_CHANGED));
    }
    const QString now = scheduler_.utcTimestamp();
    const QJsonObject columns{{QStringLiteral("share_code"), shareCode}, {QStringLiteral("profiles_updated_at"), now}};
    const auto updated = co_await backend_.updateDevice(deviceId, columns);
    if (updated.error)
        co_return R::fail(social::errorDisplayText(*updated.error));
    // Both keys are written only after every write has succeeded, so a failed run leaves the old
    // values and the next run tries again. The start time is stored, not the end time.
    store_.set(syncKey(LAST_PAYLOAD_KEY, rig->type), fingerprint);
    store_.set(syncKey(LAST_SYNC_KEY, rig->type), QString::number(startedMs));
    co_return R::ok({true, deviceId, QString()});
}

// Unlike syncDevice, every refusal is a failure carrying screen text, and the rig must own exactly
// the given deviceId.
QCoro::Task<Status> SocialSync::repairStats(RigState state, QString deviceId, StillCurrent stillCurrent) {
    if (!state.connected || !state.deviceType)
        co_return Status::fail(CONNECT_FIRST);
    const auto rig = linkIdentity(state);
    if (!rig || !statsReady(state))
        co_return Status::fail(STATS_NOT_READY);
    const auto owned = co_await devices_.ownedDevice(*rig);
    if (!owned)
        co_return Status::fail(owned.error());
    // An empty lookup result never equals deviceId, so a rig with no device gets NOT_THIS_RIG.
    if (owned.value() != deviceId)
        co_return Status::fail(NOT_THIS_RIG);
    // An empty callback counts as current.
    if (stillCurrent && !stillCurrent())
        co_return Status::fail(RIG_GONE);
    const QJsonObject values = statsValues(*state.stats, QStringLiteral("p_"));
    co_return co_await devices_.repairDeviceStats(deviceId, values);
}

// Removes both keys for each type in TYPES, then runs the onClear hook and forgets the claimed
// rigs.
void SocialSync::clearSyncState() {
    for (const QString& type : TYPES) {
        store_.remove(syncKey(LAST_PAYLOAD_KEY, type));
        store_.remove(syncKey(LAST_SYNC_KEY, type));
    }
    if (onClear_)
        onClear_();
    devices_.clearClaimedRigs();
}

// The result is discarded. A failure leaves the stored keys unchanged, so the next trigger tries
// again.
QCoro::Task<> syncQuietly(SocialSync& sync, rig::RigState state, SyncOptions options) {
    co_await sync.syncDevice(std::move(state), std::move(options));
}

} // namespace vorpin::socialsync
