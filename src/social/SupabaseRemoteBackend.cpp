/*
 * Implements RemoteBackend over the shared client. REST reads cover remote API keys, the command
 * log and daily usage, and Realtime carries new-command inserts and broadcast channels. Each
 * method first awaits the provider. With no client, the REST methods return notConfigured(),
 * watchCommands returns an empty Unwatch and openBroadcast returns a null pointer. REST answers
 * are handed back as BackendResponse without any interpretation.
 */
#include "social/SupabaseRemoteBackend.h"

#include "social/RealtimeChannel.h"
#include "social/SupabaseClient.h"
#include "social/SupabaseProvider.h"

namespace vorpin::social {
namespace {

const QString CREATED_AT = QStringLiteral("created_at");
const QString COMMANDS = QStringLiteral("remote_commands");

BackendResponse notConfigured() {
    // Null data with status 0, since no request was ever made.
    return {QJsonValue(), notConfiguredError(), 0};
}

// Wraps a Realtime channel as a BroadcastChannel and holds it until close() or destruction removes
// it from the client.
class SupabaseBroadcast final : public BroadcastChannel {
public:
    SupabaseBroadcast(SupabaseClient& client, std::shared_ptr<RealtimeChannel> channel)
        : client_(client), channel_(std::move(channel)) {}
    ~SupabaseBroadcast() override { close(); }

    bool send(const QString& event, const QJsonObject& payload) override {
        // Returns false once closed, or when the channel itself refuses the send.
        return channel_ && channel_->send(event, payload);
    }
    void close() override {
        // std::exchange clears channel_ before the removal, so a second close(), or the destructor
        // after a close, does nothing.
        if (channel_)
            client_.removeChannel(std::exchange(channel_, nullptr));
    }

private:
    SupabaseClient& client_;
    std::shared_ptr<RealtimeChannel> channel_;
};

} // namespace

QString SupabaseRemoteBackend::backendUrl() const {
    return provider_.settings().url;
}

QCoro::Task<std::optional<QString>> SupabaseRemoteBackend::sessionUserId() {
    SupabaseClient* client = co_await provider_.getSupabase();
    // The session is read from memory; beyond creating the client, no request is made.
    const auto session = client ? client->auth().getSession() : std::nullopt;
    if (!session || session->user.id.isEmpty())
        co_return std::nullopt;
    co_return session->user.id;
}

QCoro::Task<BackendResponse> SupabaseRemoteBackend::rpc(QString name, QJsonObject params) {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return notConfigured();
    BackendResponse answer = co_await client->rpc(name, params).execute();
    co_return answer;
}

QCoro::Task<BackendResponse> SupabaseRemoteBackend::activeKeys() {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return notConfigured();
    // Only keys whose revoked_at is null are listed, ordered by created_at.
    BackendResponse answer =
        co_await client->from(QStringLiteral("remote_api_keys"))
            .select(QStringLiteral("id, name, key_hint, scope, created_at, last_used_at, revoked_at"))
            .is(QStringLiteral("revoked_at"), nullptr)
            .order(CREATED_AT, true)
            .execute();
    co_return answer;
}

QCoro::Task<BackendResponse> SupabaseRemoteBackend::recentCommands(int limit) {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return notConfigured();
    // The limit caps how many commands come back, ordered by created_at with the flag set the
    // opposite way to activeKeys.
    BackendResponse answer =
        co_await client->from(COMMANDS)
            .select(QStringLiteral("id, key_name, action, args, status, error, created_at, finished_at"))
            .order(CREATED_AT, false)
            .limit(limit)
            .execute();
    co_return answer;
}

// No user filter: the backend answers only the signed-in user's rows.
QCoro::Task<BackendResponse> SupabaseRemoteBackend::pendingCommandIds(QString createdAfter, int limit) {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return notConfigured();
    // Only ids of pending commands created after createdAfter are returned, ordered by created_at
    // and capped at limit.
    BackendResponse answer = co_await client->from(COMMANDS)
                                 .select(QStringLiteral("id"))
                                 .eq(QStringLiteral("status"), QStringLiteral("pending"))
                                 .gt(CREATED_AT, createdAfter)
                                 .order(CREATED_AT, true)
                                 .limit(limit)
                                 .execute();
    co_return answer;
}

QCoro::Task<BackendResponse> SupabaseRemoteBackend::usage(QString userId, QString day) {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return notConfigured();
    // Both user and day are matched, and maybeSingle asks for at most one row.
    BackendResponse answer = co_await client->from(QStringLiteral("remote_usage"))
                                 .select(QStringLiteral("calls"))
                                 .eq(QStringLiteral("user_id"), userId)
                                 .eq(QStringLiteral("day"), day)
                                 .maybeSingle()
                                 .execute();
    co_return answer;
}

QCoro::Task<RemoteBackend::Unwatch> SupabaseRemoteBackend::watchCommands(QString userId, InsertCallback onInsert) {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return Unwatch{};
    // One channel per user. The filter restricts the backend to INSERTs on remote_commands whose
    // user_id equals this user.
    auto channel = client->channel(QStringLiteral("remote-") + userId);
    channel->onPostgresChanges(
        PostgresChangesFilter{QStringLiteral("INSERT"), QStringLiteral("public"), COMMANDS,
                              QStringLiteral("user_id=eq.") + userId},
        [onInsert = std::move(onInsert)](const PostgresChange& change) { onInsert(change.newRecord); });
    channel->subscribe();
    // Calling the returned Unwatch removes the channel, which ends the subscription.
    co_return [client, channel] { client->removeChannel(channel); };
}

QCoro::Task<std::shared_ptr<BroadcastChannel>> SupabaseRemoteBackend::openBroadcast(QString name) {
    SupabaseClient* client = co_await provider_.getSupabase();
    if (!client)
        co_return std::shared_ptr<BroadcastChannel>();
    // With broadcastSelf off, messages this client sends are not echoed back to it.
    auto channel = client->channel(name, ChannelOptions{.broadcastSelf = false});
    channel->subscribe();
    co_return std::make_shared<SupabaseBroadcast>(*client, std::move(channel));
}

} // namespace vorpin::social
