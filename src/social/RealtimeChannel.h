#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace vorpin::social {

class RealtimeClient;

enum class ChannelStatus { Closed, Joining, Subscribed, TimedOut, ChannelError };

// supabase-js's channel options that the application uses.
struct ChannelOptions {
    bool broadcastSelf = false; // the sender does not receive its own broadcasts
    bool broadcastAck = false;
};

// A row-change subscription: event "INSERT", "UPDATE", "DELETE" or "*"; filter like
// "user_id=eq.<id>" (optional).
struct PostgresChangesFilter {
    QString event = QStringLiteral("*");
    QString schema = QStringLiteral("public");
    QString table;
    QString filter;
};

// One row change as delivered: the new row (INSERT, UPDATE) and the old key (UPDATE, DELETE).
struct PostgresChange {
    QString schema;
    QString table;
    QString eventType;
    QString commitTimestamp;
    QJsonObject newRecord;
    QJsonObject oldRecord;
    QJsonValue errors;
};

// One channel on the client's socket ("realtime:" + name). Listeners are added before
// subscribe(); the channel then joins, and joins again by itself after the socket comes back,
// after a server error and after a join that timed out, with the current access token.
class RealtimeChannel {
public:
    using StatusCallback = std::function<void(ChannelStatus status, const QString& error)>;

    RealtimeChannel(RealtimeClient& client, QString name, ChannelOptions options);

    RealtimeChannel& onPostgresChanges(PostgresChangesFilter filter,
                                       std::function<void(const PostgresChange&)> callback);
    // Broadcasts of this event (an empty event: every broadcast); callback gets their payload.
    RealtimeChannel& onBroadcast(QString event, std::function<void(const QJsonObject& payload)> callback);

    // Joins (connecting the socket when needed); status changes are reported to callback.
    void subscribe(StatusCallback callback = {});
    // Leaves; no rejoin afterwards.
    void unsubscribe();

    // Sends a broadcast on the joined channel; false (nothing sent) while it is not joined.
    bool send(const QString& event, const QJsonObject& payload);

    ChannelStatus status() const { return status_; }
    const QString& name() const { return name_; }
    QString topic() const { return QStringLiteral("realtime:") + name_; }

private:
    friend class RealtimeClient;
    struct Binding {
        PostgresChangesFilter filter;
        std::function<void(const PostgresChange&)> callback;
        qint64 serverId = -1;
    };
    struct BroadcastListener {
        QString event;
        std::function<void(const QJsonObject&)> callback;
    };

    QJsonObject joinPayload(const QString& accessToken) const;
    void setStatus(ChannelStatus status, const QString& error = {});

    QPointer<RealtimeClient> client_; // the channel may outlive its client: then it does nothing
    QString name_;
    ChannelOptions options_;
    QList<Binding> bindings_;
    QList<BroadcastListener> broadcasts_;
    StatusCallback statusCallback_;
    ChannelStatus status_ = ChannelStatus::Closed;
    bool wanted_ = false; // subscribed by the caller and not left since
    QString joinRef_;     // ref of the join in flight or joined
    int rejoinAttempt_ = 0;
    quint64 rejoinTimer_ = 0;
    quint64 joinTimer_ = 0;
};

} // namespace vorpin::social
