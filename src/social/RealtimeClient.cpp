/*
 * Runs the one Phoenix websocket shared by all channels: connecting, heartbeats, joins, rejoins
 * and routing of incoming frames. join() on a closed socket only starts a connection, and
 * onConnected then joins every wanted channel. Each join fetches a token from tokenSource_, pushes
 * phx_join with a fresh ref and starts a timer. The reply, a close or error frame, a timeout or a
 * lost socket then sets the status and any rejoin with backoff. Timer ids kept in fields let each
 * path cancel them, and zero means none is pending. The socket closes once no channel is wanted.
 */
#include "social/RealtimeClient.h"

#include "runtime/Spawn.h"

#include <QDebug>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <iterator>

namespace vorpin::social {
namespace {

const QString PHOENIX = QStringLiteral("phoenix");
const QString LOST_TEXT = QStringLiteral("The connection to the Social server was lost.");
const QString JOIN_TIMEOUT_TEXT = QStringLiteral("The Social server did not answer the join in time.");

// Attempts beyond the end of the table reuse its last delay; attempt 0 uses the first.
qint64 stepDelay(int attempt) {
    const auto steps = std::size(RECONNECT_STEPS_MS);
    return RECONNECT_STEPS_MS[std::min<std::size_t>(static_cast<std::size_t>(attempt), steps - 1)];
}

// A missing "filter" key reads as an empty string, so it matches a binding that has no filter.
bool sameBinding(const PostgresChangesFilter& mine, const QJsonObject& theirs) {
    return theirs.value(QLatin1String("event")).toString() == mine.event &&
           theirs.value(QLatin1String("schema")).toString() == mine.schema &&
           theirs.value(QLatin1String("table")).toString() == mine.table &&
           theirs.value(QLatin1String("filter")).toString() == mine.filter;
}

// Missing record or old_record keys give empty objects.
PostgresChange changeOf(const QJsonObject& data) {
    return {data.value(QLatin1String("schema")).toString(),
            data.value(QLatin1String("table")).toString(),
            data.value(QLatin1String("type")).toString(),
            data.value(QLatin1String("commit_timestamp")).toString(),
            data.value(QLatin1String("record")).toObject(),
            data.value(QLatin1String("old_record")).toObject(),
            data.value(QLatin1String("errors"))};
}

} // namespace

RealtimeClient::RealtimeClient(BackendSettings settings, Scheduler& scheduler,
                               std::function<QCoro::Task<QString>()> tokenSource)
    : settings_(std::move(settings)), scheduler_(scheduler), tokenSource_(std::move(tokenSource)) {}

RealtimeClient::~RealtimeClient() {
    scheduler_.cancel(heartbeatTimer_);
    scheduler_.cancel(reconnectTimer_);
    // Every timer is cancelled so no callback runs into a destroyed client.
    for (const auto& channel : channels_) {
        scheduler_.cancel(channel->rejoinTimer_);
        scheduler_.cancel(channel->joinTimer_);
    }
    if (socket_) {
        // Signals are disconnected before abort(), so its disconnect does not re-enter
        // onDisconnected while the client is being destroyed.
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
    }
}

QString RealtimeClient::socketUrl() const {
    QUrl url(backendAddress(settings_, QStringLiteral("/realtime/v1/websocket")));
    // https maps to wss and anything else to ws. vsn=1.0.0 chooses the JSON-object frames that
    // PhoenixFrame writes.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setQuery(
        QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromLatin1(settings_.anonKey.toUtf8().toPercentEncoding())));
    return url.toString(QUrl::FullyEncoded);
}

bool RealtimeClient::isConnected() const {
    return open_;
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const QString& name, ChannelOptions options) {
    auto made = std::make_shared<RealtimeChannel>(*this, name, options);
    channels_.push_back(made);
    return made;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
    if (!channel)
        return;
    channel->unsubscribe();
    // Only the client's reference is dropped; the caller's shared_ptr may keep the channel alive.
    std::erase(channels_, channel);
    closeIfIdle();
}

void RealtimeClient::setAuth(const QString& accessToken) {
    // Only joined channels get the new token now; the others send the current token on their next
    // join.
    if (accessToken == accessToken_)
        return;
    accessToken_ = accessToken;
    for (const auto& channel : channels_)
        if (channel->status_ == ChannelStatus::Subscribed)
            push({channel->topic(), QStringLiteral("access_token"),
                  QJsonObject{{QStringLiteral("access_token"), accessToken}}, makeRef(), channel->joinRef_});
}

QString RealtimeClient::makeRef() {
    // Refs increase for the client's lifetime, so each push, join and heartbeat gets a distinct
    // ref.
    return QString::number(nextRef_++);
}

bool RealtimeClient::push(const PhoenixFrame& frame) {
    // Frames pushed while the socket is not open are dropped, and false tells the caller so.
    if (!open_ || !socket_)
        return false;
    socket_->sendTextMessage(QString::fromUtf8(frame.toJson()));
    return true;
}

void RealtimeClient::ensureConnected() {
    // An existing socket, or a reconnect already scheduled, will bring the channels back on its
    // own.
    if (socket_ || reconnectTimer_)
        return;
    connectNow();
}

void RealtimeClient::connectNow() {
    // Cleared first, because this also runs as the reconnect timer's callback.
    reconnectTimer_ = 0;
    if (socket_)
        return;
    if (!isSafeBackendUrl(settings_.url)) {
        // With an unsafe address, each wanted channel gets an error and no reconnect is scheduled.
        for (const auto& channel : channels_)
            if (channel->wanted_)
                channel->setStatus(ChannelStatus::ChannelError,
                                   QStringLiteral("The Social server address must use https."));
        return;
    }
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(socket_, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(socket_, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    // Socket errors take the disconnect path. onDisconnected's null check makes a second signal
    // for the same loss harmless.
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { onDisconnected(); });
    connect(socket_, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    socket_->open(QUrl(socketUrl()));
}

void RealtimeClient::onConnected() {
    open_ = true;
    // A successful connect resets the reconnect backoff.
    reconnectAttempt_ = 0;
    pendingHeartbeat_.clear();
    scheduler_.cancel(heartbeatTimer_);
    heartbeatTimer_ = scheduler_.callAfter(HEARTBEAT_MS, [this] { beat(); });
    for (const auto& channel : channels_)
        if (channel->wanted_)
            join(*channel);
}

void RealtimeClient::onDisconnected() {
    if (!socket_)
        return;
    QWebSocket* gone = socket_;
    // socket_ is cleared first so repeated signals return early. deleteLater is used because this
    // may run inside the socket's own signal.
    socket_ = nullptr;
    gone->disconnect(this);
    gone->abort();
    gone->deleteLater();
    open_ = false;
    scheduler_.cancel(heartbeatTimer_);
    heartbeatTimer_ = 0;
    pendingHeartbeat_.clear();
    bool anyWanted = false;
    for (const auto& channel : channels_) {
        scheduler_.cancel(channel->joinTimer_);
        channel->joinTimer_ = 0;
        scheduler_.cancel(channel->rejoinTimer_);
        channel->rejoinTimer_ = 0;
        // Join refs do not outlive the socket, so no frame from the old link can match a channel
        // again.
        channel->joinRef_.clear();
        if (!channel->wanted_)
            continue;
        anyWanted = true;
        // A channel already in error is not reported again.
        if (channel->status_ != ChannelStatus::ChannelError)
            channel->setStatus(ChannelStatus::ChannelError, LOST_TEXT);
    }
    // A reconnect is attempted only while some channel still wants to be joined.
    if (anyWanted)
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
    // Only one reconnect is ever pending, and each one lengthens the next delay.
    if (reconnectTimer_)
        return;
    const qint64 delay = stepDelay(reconnectAttempt_++);
    reconnectTimer_ = scheduler_.callAfter(delay, [this] { connectNow(); });
}

void RealtimeClient::closeIfIdle() {
    // The socket stays open while any channel is wanted.
    if (std::any_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->wanted_; }))
        return;
    scheduler_.cancel(reconnectTimer_);
    reconnectTimer_ = 0;
    scheduler_.cancel(heartbeatTimer_);
    heartbeatTimer_ = 0;
    if (socket_) {
        QWebSocket* gone = socket_;
        socket_ = nullptr;
        open_ = false;
        gone->disconnect(this);
        // close() shuts the socket down cleanly, unlike abort() in onDisconnected.
        gone->close();
        gone->deleteLater();
    }
    reconnectAttempt_ = 0;
}

void RealtimeClient::beat() {
    heartbeatTimer_ = 0;
    if (!open_)
        return;
    // Only one heartbeat is ever outstanding. If its reply has not cleared pendingHeartbeat_ by
    // the next beat, a whole interval passed without an answer.
    if (!pendingHeartbeat_.isEmpty()) {
        // The last beat went unanswered: the link is dead even if the socket has not noticed.
        qWarning().noquote() << "[social] realtime heartbeat timed out; reconnecting";
        onDisconnected();
        return;
    }
    pendingHeartbeat_ = makeRef();
    push({PHOENIX, QStringLiteral("heartbeat"), QJsonObject(), pendingHeartbeat_, QString()});
    heartbeatTimer_ = scheduler_.callAfter(HEARTBEAT_MS, [this] { beat(); });
    // A token refreshed without an event (or about to expire) reaches the channels here.
    spawn(syncToken(), QStringLiteral("realtime token"));
}

QCoro::Task<> RealtimeClient::syncToken() {
    // The QPointer guards against the client being destroyed during the co_await.
    const QPointer<RealtimeClient> self(this);
    const QString token = co_await tokenSource_();
    if (self && !token.isEmpty())
        setAuth(token);
}

void RealtimeClient::join(RealtimeChannel& channel) {
    // A direct join replaces any rejoin that was waiting.
    scheduler_.cancel(channel.rejoinTimer_);
    channel.rejoinTimer_ = 0;
    if (!open_) {
        ensureConnected();
        return;
    }
    channel.setStatus(ChannelStatus::Joining);
    // The channel is found by address and held weakly, so the coroutine does not keep a removed
    // channel alive. A channel not in channels_ leaves weak empty and the join quietly does
    // nothing.
    std::weak_ptr<RealtimeChannel> weak;
    for (const auto& held : channels_)
        if (held.get() == &channel)
            weak = held;
    spawn(joinWithToken(weak), QStringLiteral("realtime join"));
}

QCoro::Task<> RealtimeClient::joinWithToken(std::weak_ptr<RealtimeChannel> weak) {
    const QPointer<RealtimeClient> self(this);
    const QString token = co_await tokenSource_();
    const auto channel = weak.lock();
    // Everything is checked again after the await: the client, the channel, wanted_ and the socket
    // may all have changed.
    if (!self || !channel || !channel->wanted_ || !open_)
        co_return;
    // Recording the token lets a later setAuth with the same token skip re-sending it.
    accessToken_ = token;
    channel->joinRef_ = makeRef();
    // The join's ref and join_ref are the same, so dispatch recognises the reply by ref ==
    // joinRef_.
    push({channel->topic(), QStringLiteral("phx_join"), channel->joinPayload(token), channel->joinRef_,
          channel->joinRef_});
    scheduler_.cancel(channel->joinTimer_);
    const QString ref = channel->joinRef_;
    // The timer captures this join's ref. After a newer join, or once the reply sets Subscribed,
    // the old timer does nothing.
    channel->joinTimer_ = scheduler_.callAfter(JOIN_LIMIT_MS, [this, weak, ref] {
        const auto timedOut = weak.lock();
        if (!timedOut || timedOut->joinRef_ != ref || timedOut->status_ != ChannelStatus::Joining)
            return;
        timedOut->joinTimer_ = 0;
        timedOut->setStatus(ChannelStatus::TimedOut, JOIN_TIMEOUT_TEXT);
        scheduleRejoin(*timedOut);
    });
}

void RealtimeClient::leave(RealtimeChannel& channel) {
    scheduler_.cancel(channel.rejoinTimer_);
    channel.rejoinTimer_ = 0;
    scheduler_.cancel(channel.joinTimer_);
    channel.joinTimer_ = 0;
    // phx_leave is sent only when a join had been sent on this socket.
    if (!channel.joinRef_.isEmpty())
        push({channel.topic(), QStringLiteral("phx_leave"), QJsonObject(), makeRef(), channel.joinRef_});
    channel.joinRef_.clear();
    // A channel that is already Closed is not reported again.
    if (channel.status_ != ChannelStatus::Closed)
        channel.setStatus(ChannelStatus::Closed);
    closeIfIdle();
}

void RealtimeClient::scheduleRejoin(RealtimeChannel& channel) {
    // A channel that is not wanted never rejoins, and only one rejoin is pending at a time.
    if (!channel.wanted_ || channel.rejoinTimer_)
        return;
    std::weak_ptr<RealtimeChannel> weak;
    for (const auto& held : channels_)
        if (held.get() == &channel)
            weak = held;
    // rejoinAttempt_ grows with each scheduled rejoin and resets to 0 on a successful join reply.
    channel.rejoinTimer_ = scheduler_.callAfter(stepDelay(channel.rejoinAttempt_++), [this, weak] {
        if (const auto again = weak.lock()) {
            again->rejoinTimer_ = 0;
            if (again->wanted_)
                join(*again);
        }
    });
}

void RealtimeClient::onText(const QString& text) {
    const auto frame = parsePhoenixFrame(text.toUtf8());
    // Text that is not a frame is ignored.
    if (frame)
        dispatch(*frame);
}

void RealtimeClient::dispatch(const PhoenixFrame& frame) {
    if (frame.topic == PHOENIX) {
        // Frames on the phoenix topic are only checked as heartbeat replies.
        if (frame.ref == pendingHeartbeat_)
            pendingHeartbeat_.clear();
        return;
    }
    // Copies: a callback may remove channels while this runs.
    const auto channels = channels_;
    for (const auto& channel : channels) {
        // A channel with no join in flight ignores frames on its topic.
        if (channel->topic() != frame.topic || channel->joinRef_.isEmpty())
            continue;
        // Only the reply to the current join counts as the join result. Other replies fall through
        // to deliver, which ignores them.
        if (const auto reply = replyOf(frame); reply && frame.ref == channel->joinRef_) {
            onJoinReply(*channel, *reply);
            continue;
        }
        // Server frames of serializer 1.0.0 carry no join_ref; a close names the join in `ref`.
        const QString about = frame.joinRef.isEmpty() ? frame.ref : frame.joinRef;
        if (frame.event == QLatin1String("phx_close") || frame.event == QLatin1String("phx_error")) {
            // A close or error that names an older join is ignored; one that names no join applies
            // to the current one.
            if (!about.isEmpty() && about != channel->joinRef_)
                continue;
            channel->joinRef_.clear();
            scheduler_.cancel(channel->joinTimer_);
            channel->joinTimer_ = 0;
            const bool error = frame.event == QLatin1String("phx_error");
            channel->setStatus(error ? ChannelStatus::ChannelError : ChannelStatus::Closed);
            // After unsubscribe wanted_ is false, so this schedules nothing.
            scheduleRejoin(*channel);
            continue;
        }
        if (channel->status_ == ChannelStatus::Subscribed)
            deliver(*channel, frame);
    }
}

void RealtimeClient::onJoinReply(RealtimeChannel& channel, const PhoenixReply& reply) {
    scheduler_.cancel(channel.joinTimer_);
    channel.joinTimer_ = 0;
    // Any status other than "ok" is an error, with the server's "reason" shown to the listener.
    if (reply.status != QLatin1String("ok")) {
        channel.joinRef_.clear();
        channel.setStatus(ChannelStatus::ChannelError, reply.response.value(QLatin1String("reason")).toString());
        scheduleRejoin(channel);
        return;
    }
    const QJsonArray ids = reply.response.value(QLatin1String("postgres_changes")).toArray();
    // The server must echo each binding, in the same order, with a numeric id: two bindings need
    // two matching entries.
    bool matches = ids.size() == channel.bindings_.size();
    for (qsizetype i = 0; matches && i < ids.size(); ++i) {
        const QJsonObject theirs = ids.at(i).toObject();
        matches = sameBinding(channel.bindings_[i].filter, theirs) && theirs.value(QLatin1String("id")).isDouble();
        if (matches)
            channel.bindings_[i].serverId = theirs.value(QLatin1String("id")).toInteger();
    }
    if (!matches) {
        // Without the server's binding ids no change could be delivered: say so and leave.
        channel.wanted_ = false;
        leave(channel);
        // Set after leave(), so the last status the listener sees is this error rather than
        // Closed.
        channel.setStatus(ChannelStatus::ChannelError,
                          QStringLiteral("mismatch between server and client bindings for postgres changes"));
        return;
    }
    channel.rejoinAttempt_ = 0;
    channel.setStatus(ChannelStatus::Subscribed);
}

void RealtimeClient::deliver(RealtimeChannel& channel, const PhoenixFrame& frame) {
    if (frame.event == QLatin1String("broadcast")) {
        const QString event = frame.payload.value(QLatin1String("event")).toString();
        const QJsonObject payload = frame.payload.value(QLatin1String("payload")).toObject();
        // Listeners are copied because a callback may add more to the channel.
        const auto listeners = channel.broadcasts_;
        for (const auto& listener : listeners)
            if (listener.event.isEmpty() || listener.event == event)
                listener.callback(payload);
        return;
    }
    if (frame.event == QLatin1String("postgres_changes")) {
        const QJsonArray ids = frame.payload.value(QLatin1String("ids")).toArray();
        const PostgresChange change = changeOf(frame.payload.value(QLatin1String("data")).toObject());
        const auto bindings = channel.bindings_;
        for (const auto& binding : bindings) {
            const bool named = std::any_of(ids.begin(), ids.end(),
                                           [&](const QJsonValue& id) { return id.toInteger(-2) == binding.serverId; });
            // The binding's event is checked here as well, so a "*" binding gets every change and
            // others only their own type.
            const bool kind = binding.filter.event == QLatin1String("*") || binding.filter.event == change.eventType;
            if (named && kind)
                binding.callback(change);
        }
        return;
    }
    // Server system errors are only logged; the channel status does not change.
    if (frame.event == QLatin1String("system") &&
        frame.payload.value(QLatin1String("status")).toString() == QLatin1String("error"))
        qWarning().noquote() << "[social] realtime:" << frame.payload.value(QLatin1String("message")).toString();
}

} // namespace vorpin::social
