#pragma once

#include "social/BackendError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::social {

// A broadcast channel the application sends on; it joins by itself.
class BroadcastChannel {
public:
    virtual ~BroadcastChannel() = default;
    // False (nothing sent) while the channel is not joined.
    virtual bool send(const QString& event, const QJsonObject& payload) = 0;
    // Leaves the channel; nothing is sent afterwards.
    virtual void close() = 0;
};

// What the cloud remote needs of the backend, call by call. The production side goes through
// the shared backend client; tests use a double on virtual time. Every call answers data or an
// error value and never throws.
class RemoteBackend {
public:
    using InsertCallback = std::function<void(const QJsonObject& row)>;
    using Unwatch = std::function<void()>;

    virtual ~RemoteBackend() = default;

    // The backend's origin as configured ("" when Social is not configured).
    virtual QString backendUrl() const = 0;
    // The user id of the session kept on this device (no request); none without a session.
    virtual QCoro::Task<std::optional<QString>> sessionUserId() = 0;
    // A remote procedure with named parameters.
    virtual QCoro::Task<BackendResponse> rpc(QString name, QJsonObject params) = 0;
    // remote_api_keys: the active keys, oldest first.
    virtual QCoro::Task<BackendResponse> activeKeys() = 0;
    // remote_commands: the newest rows, newest first.
    virtual QCoro::Task<BackendResponse> recentCommands(int limit) = 0;
    // remote_commands: ids of pending rows created after the instant (ISO 8601), oldest first.
    virtual QCoro::Task<BackendResponse> pendingCommandIds(QString createdAfter, int limit) = 0;
    // remote_usage: the calls of the user on that UTC day (at most one row).
    virtual QCoro::Task<BackendResponse> usage(QString userId, QString day) = 0;
    // Each command row inserted for the user from now on; the function ends the subscription.
    virtual QCoro::Task<Unwatch> watchCommands(QString userId, InsertCallback onInsert) = 0;
    // Joins the broadcast channel of this name, the sender not hearing its own messages.
    virtual QCoro::Task<std::shared_ptr<BroadcastChannel>> openBroadcast(QString name) = 0;
};

} // namespace vorpin::social
