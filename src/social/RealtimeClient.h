#pragma once

#include "runtime/Scheduler.h"
#include "social/BackendSettings.h"
#include "social/PhoenixFrame.h"
#include "social/RealtimeChannel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;

namespace vorpin::social {

// Heartbeat on the socket every 25 s; an unanswered one by the next beat means a dead link.
inline constexpr qint64 HEARTBEAT_MS = 25000;
// A join unanswered after this long is retried.
inline constexpr qint64 JOIN_LIMIT_MS = 10000;
// Pauses before reconnecting the socket or rejoining a channel, then the last one again.
inline constexpr qint64 RECONNECT_STEPS_MS[] = {1000, 2000, 5000, 10000};

// Realtime over one WebSocket (Phoenix protocol, serializer 1.0.0), opened when the first
// channel subscribes and closed when the last one leaves. Reconnects with backoff and rejoins
// every channel; a new access token is pushed to every joined channel.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    // tokenSource: the access token to join with (the user's, or the project key).
    RealtimeClient(BackendSettings settings, Scheduler& scheduler, std::function<QCoro::Task<QString>()> tokenSource);
    ~RealtimeClient() override;

    std::shared_ptr<RealtimeChannel> channel(const QString& name, ChannelOptions options = {});
    // Leaves the channel and forgets it.
    void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);
    // Takes a new access token (after sign-in or refresh; the project key after sign-out) and
    // sends it to every joined channel.
    void setAuth(const QString& accessToken);

    bool isConnected() const;
    // ws(s)://.../realtime/v1/websocket?apikey=...&vsn=1.0.0
    QString socketUrl() const;

private:
    friend class RealtimeChannel;
    void ensureConnected();
    void connectNow();
    void onConnected();
    void onDisconnected();
    void onText(const QString& text);
    void dispatch(const PhoenixFrame& frame);
    void beat();
    QCoro::Task<> syncToken();
    void scheduleReconnect();
    void closeIfIdle();
    QString makeRef();
    bool push(const PhoenixFrame& frame);
    void join(RealtimeChannel& channel);
    QCoro::Task<> joinWithToken(std::weak_ptr<RealtimeChannel> channel);
    void leave(RealtimeChannel& channel);
    void scheduleRejoin(RealtimeChannel& channel);
    void onJoinReply(RealtimeChannel& channel, const PhoenixReply& reply);
    void deliver(RealtimeChannel& channel, const PhoenixFrame& frame);

    BackendSettings settings_;
    Scheduler& scheduler_;
    std::function<QCoro::Task<QString>()> tokenSource_;
    std::vector<std::shared_ptr<RealtimeChannel>> channels_;
    QPointer<QWebSocket> socket_;
    QString accessToken_;
    qint64 nextRef_ = 1;
    QString pendingHeartbeat_;
    quint64 heartbeatTimer_ = 0;
    quint64 reconnectTimer_ = 0;
    int reconnectAttempt_ = 0;
    bool open_ = false;
};

} // namespace vorpin::social
