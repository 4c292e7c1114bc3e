/*
 * Holds one channel's listeners and state, and passes its lifecycle to the RealtimeClient.
 * Listeners collect in bindings_ and broadcasts_. subscribe and unsubscribe set wanted_ and call
 * the client's join or leave. The client reads joinPayload when it joins and reports progress
 * through setStatus. Because client_ is a QPointer, once the client is gone these calls reach
 * nothing and send returns false.
 */
#include "social/RealtimeChannel.h"

#include "social/RealtimeClient.h"

#include <QJsonArray>

namespace vorpin::social {

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString name, ChannelOptions options)
    : client_(&client), name_(std::move(name)), options_(options) {}

RealtimeChannel& RealtimeChannel::onPostgresChanges(PostgresChangesFilter filter,
                                                    std::function<void(const PostgresChange&)> callback) {
    // serverId stays -1 until a join reply supplies it. The order in which bindings are added
    // matters, because onJoinReply matches the server's list to them by position.
    bindings_.append({std::move(filter), std::move(callback), -1});
    return *this;
}

RealtimeChannel& RealtimeChannel::onBroadcast(QString event, std::function<void(const QJsonObject&)> callback) {
    broadcasts_.append({std::move(event), std::move(callback)});
    return *this;
}

void RealtimeChannel::subscribe(StatusCallback callback) {
    // An empty callback keeps the one already set.
    if (callback)
        statusCallback_ = std::move(callback);
    wanted_ = true;
    if (client_)
        client_->join(*this);
}

void RealtimeChannel::unsubscribe() {
    wanted_ = false;
    if (client_)
        client_->leave(*this);
}

bool RealtimeChannel::send(const QString& event, const QJsonObject& payload) {
    // Broadcasts go only while Subscribed, because they carry the current joinRef_.
    if (!client_ || status_ != ChannelStatus::Subscribed)
        return false;
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("broadcast")},
                              {QStringLiteral("event"), event},
                              {QStringLiteral("payload"), payload}};
    return client_->push({topic(), QStringLiteral("broadcast"), message, client_->makeRef(), joinRef_});
}

QJsonObject RealtimeChannel::joinPayload(const QString& accessToken) const {
    QJsonArray changes;
    // There is one postgres_changes entry per binding, in the order added. The filter key is left
    // out when empty, which sameBinding treats the same as an empty echoed filter.
    for (const Binding& binding : bindings_) {
        QJsonObject change{{QStringLiteral("event"), binding.filter.event},
                           {QStringLiteral("schema"), binding.filter.schema},
                           {QStringLiteral("table"), binding.filter.table}};
        if (!binding.filter.filter.isEmpty())
            change.insert(QStringLiteral("filter"), binding.filter.filter);
        changes.append(change);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), options_.broadcastAck}, {QStringLiteral("self"), options_.broadcastSelf}}},
        {QStringLiteral("presence"),
         QJsonObject{{QStringLiteral("enabled"), false}, {QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    // Presence is disabled and the channel is not private; only broadcast options come from
    // options_.
    return {{QStringLiteral("config"), config}, {QStringLiteral("access_token"), accessToken}};
}

void RealtimeChannel::setStatus(ChannelStatus status, const QString& error) {
    status_ = status;
    if (statusCallback_) {
        const StatusCallback callback = statusCallback_; // it may unsubscribe or replace itself
        callback(status, error);
    }
}

} // namespace vorpin::social
