#pragma once

#include "runtime/Result.h"
#include "social/Waiters.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace vorpin {
class KeyValueStore;
}

namespace vorpin::social {

class DeviceBackend;

inline const QString CLAIMED_RIGS_KEY = QStringLiteral("switch2_claimed_rigs");
inline const QString IGNORED_RIGS_KEY = QStringLiteral("switch2_ignored_rigs");
inline constexpr int NICKNAME_MAX = 40;

inline constexpr char NO_SERIAL_TEXT[] = "This rig hasn't reported its serial yet.";

// One claimed rig as the rigs list shows it.
struct ClaimedRig {
    QString id;
    QString deviceType;
    std::optional<QString> nickname;
    QString shareCode;
    QString profilesUpdatedAt;
    QString createdAt;
    qint64 totalCycles = 0;
    qint64 totalSeconds = 0;
    friend bool operator==(const ClaimedRig&, const ClaimedRig&) = default;
};

// The rig as this machine knows it: what the keys are made of.
struct RigIdentity {
    std::optional<QString> name;
    QString type;
    std::optional<QString> serial;
};

// Which rigs are the account's: the device lookup by the two keys, claiming and ignoring with
// the local lists that remember the answers, and the claimed rigs' rows. Failures carry the
// text a screen shows.
class SocialDevices {
public:
    SocialDevices(DeviceBackend& backend, KeyValueStore& store);

    // The account's device for the rig, made when there is none; overlapping calls for one
    // rig share one backend call.
    QCoro::Task<Result<QString>> matchDevice(RigIdentity rig);
    // The account's device for the rig, or none; never makes one.
    QCoro::Task<Result<std::optional<QString>>> findDevice(RigIdentity rig);
    // The device when the rig belongs to the account: found, or claimed on this device earlier.
    QCoro::Task<Result<std::optional<QString>>> ownedDevice(RigIdentity rig);
    QCoro::Task<Result<QString>> claimRig(RigIdentity rig);
    void ignoreRig(const std::optional<QString>& serial, bool persist);
    bool isRigIgnored(const std::optional<QString>& serial) const;
    void clearClaimedRigs();

    QCoro::Task<Result<QList<ClaimedRig>>> listDevices();
    QCoro::Task<Status> renameSlot(QString deviceId, QString nickname);
    QCoro::Task<Status> removeSlot(QString deviceId);
    QCoro::Task<Status> repairDeviceStats(QString deviceId, QJsonObject values);

    // The stored list as a set: entries that are not text are dropped, an unreadable value is empty.
    QSet<QString> readList(const QString& key) const;

private:
    QCoro::Task<Result<QString>> callMatch(QString serialKey, std::optional<QString> nameKey, QString type);
    void writeList(const QString& key, const QSet<QString>& keys);

    DeviceBackend& backend_;
    KeyValueStore& store_;
    QSet<QString> ignoredThisRun_;
    QHash<QString, std::shared_ptr<Waiters<Result<QString>>>> pending_;
};

// A devices row as listed: numbers may come as numbers or numeric text, the embedded totals
// as an object, an array (its first element) or null.
ClaimedRig claimedRigFromRow(const QJsonObject& row);

} // namespace vorpin::social
