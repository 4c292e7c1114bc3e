#pragma once

#include "friends/ProfileNameRules.h"
#include "profiles/ShareCode.h"
#include "runtime/Result.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace vorpin::social {
class FriendsBackend;
}

namespace vorpin::friends {

inline constexpr int FRIEND_CODE_LENGTH = 8;
// The symbols the backend makes friend codes of (no 0, 1, I, L or O to misread).
inline constexpr char FRIEND_CODE_SYMBOLS[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline const QString BAD_CODE_TEXT =
    QStringLiteral("That isn't a friend code. Codes are 8 letters and digits, without 0, 1, I, L or O.");

struct FriendEntry {
    QString id;
    QString name;
    friend bool operator==(const FriendEntry&, const FriendEntry&) = default;
};

struct FriendLists {
    QList<FriendEntry> friends;  // accepted
    QList<FriendEntry> incoming; // requests to me
    QList<FriendEntry> outgoing; // my requests, waiting
    friend bool operator==(const FriendLists&, const FriendLists&) = default;
};

// What request_friend came to: the person asked and the friendship's state afterwards.
struct FriendRequestAnswer {
    QString id; // empty when the backend names nobody
    QString name;
    bool accepted = false;
};

// One rig a friend publishes, with its profiles read from its share code.
struct FriendDevice {
    QString ownerId;
    QString ownerName;
    QString deviceId;
    QString deviceType;
    std::optional<QString> nickname; // none when the owner hides rig names
    QString updatedAt;
    qint64 totalCycles = 0;
    qint64 totalSeconds = 0;
    std::optional<ProfileNameList> profileNames; // none when the owner hides them
    QList<profiles::DecodedProfile> profiles;
    std::optional<QString> decodeError;
};

// list_friends' rows sorted into the three lists; rows that fit none are dropped.
FriendLists friendListsFromJson(const QJsonValue& rows);
// list_friend_devices' rows; a share code that doesn't decode leaves the rig without profiles.
QList<FriendDevice> friendDevicesFromJson(const QJsonValue& rows);
// The typed code as it is sent: capitals, trimmed.
QString normalizeFriendCode(const QString& text);
bool isFriendCodeShape(const QString& code);

// The friend operations. Failures carry the text a screen shows.
class Friends {
public:
    explicit Friends(social::FriendsBackend& backend) : backend_(backend) {}

    QCoro::Task<Result<FriendLists>> listFriends();
    // The name of the person asked, "Added" when the backend names nobody.
    QCoro::Task<Result<FriendRequestAnswer>> requestFriend(QString code);
    QCoro::Task<Status> acceptFriend(QString userId);
    // Ends a friendship, declines a request or withdraws one.
    QCoro::Task<Status> removeFriend(QString userId);
    QCoro::Task<Result<QList<FriendDevice>>> listFriendDevices();

private:
    social::FriendsBackend& backend_;
};

} // namespace vorpin::friends
