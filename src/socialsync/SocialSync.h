#pragma once

#include "rig/RigState.h"
#include "runtime/Result.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace vorpin {
class KeyValueStore;
}
namespace vorpin::social {
class DeviceBackend;
class SocialDevices;
struct RigIdentity;
} // namespace vorpin::social

namespace vorpin::socialsync {

inline const QString LAST_PAYLOAD_KEY = QStringLiteral("switch2_social_last_payload");
inline const QString LAST_SYNC_KEY = QStringLiteral("switch2_social_last_sync");
inline constexpr qint64 UPLOAD_INTERVAL_MS = 300000;

inline constexpr char NOT_READY[] = "not-ready";
inline constexpr char UNCHANGED[] = "unchanged";
inline constexpr char TOO_SOON[] = "too-soon";
inline constexpr char NOT_YOURS[] = "not-yours";
inline constexpr char RIG_CHANGED[] = "rig-changed";

// What one upload run came to: synced with the device id, or not with the reason.
struct SyncRecord {
    bool synced = false;
    QString deviceId;
    QString reason;
    friend bool operator==(const SyncRecord&, const SyncRecord&) = default;
};

using StillCurrent = std::function<bool()>;

struct SyncOptions {
    bool force = false;
    StillCurrent stillCurrent; // empty: always current
};

// The share code of the rig's five profiles as reported.
QString buildShareCode(const rig::RigState& state);
// The JSON text that tells whether anything worth uploading changed since the last upload.
QString uploadFingerprint(const rig::RigState& state, const QString& shareCode);
// Counters and favourites ready to upload: reported, with cycles and time above 0.
bool statsReady(const rig::RigState& state);
// The rig as the device keys need it; none until the link identity is complete.
std::optional<social::RigIdentity> linkIdentity(const rig::RigState& state);
// device_stats values of the rig under the given prefix ("" for the row, "p_" for the repair).
QJsonObject statsValues(const rig::RigStats& stats, const QString& prefix);
// Storage key of the last upload's fingerprint or time for a rig type.
QString syncKey(const QString& base, const QString& type);

// Keeps the backend's copy of each claimed rig up to date, and repairs its statistics.
// Backend failures carry the text a screen shows.
class SocialSync {
public:
    SocialSync(social::SocialDevices& devices, social::DeviceBackend& backend, KeyValueStore& store,
               Scheduler& scheduler);

    // Things to forget with the sync state that other areas keep (the profile-name cache).
    void setOnClear(std::function<void()> onClear) { onClear_ = std::move(onClear); }

    QCoro::Task<Result<SyncRecord>> syncDevice(rig::RigState state, SyncOptions options = {});
    QCoro::Task<Status> repairStats(rig::RigState state, QString deviceId, StillCurrent stillCurrent);
    void clearSyncState();

    // Wall-clock milliseconds since 1970.
    qint64 wallMs() const;

private:
    std::optional<QString> skipReason(const rig::RigState& state, const QString& fingerprint) const;

    social::SocialDevices& devices_;
    social::DeviceBackend& backend_;
    KeyValueStore& store_;
    Scheduler& scheduler_;
    std::function<void()> onClear_;
};

// An upload that shows no failure (the automatic ones, the one after a claim): the next trigger
// tries again.
QCoro::Task<> syncQuietly(SocialSync& sync, rig::RigState state, SyncOptions options);

} // namespace vorpin::socialsync
