#pragma once

#include "social/AccountBackend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vorpin::social {

// The backend operations behind friends, profile names and the boards: remote procedures
// called with named parameters (list_friends, request_friend, accept_friend, unfriend,
// list_friend_devices, set_profile_name, get_leaderboard) and the read of one device's profile
// names. The production side goes through the shared backend client; tests use a double.
class FriendsBackend {
public:
    virtual ~FriendsBackend() = default;

    virtual QCoro::Task<Answer<QJsonValue>> call(QString procedure, QJsonObject params) = 0;
    // device_profile_names: "slot, name" of the device's rows.
    virtual QCoro::Task<Answer<QJsonValue>> readProfileNames(QString deviceId) = 0;
};

} // namespace vorpin::social
