#pragma once

#include "runtime/Scheduler.h"
#include "social/BackendHttp.h"
#include "social/BackendSettings.h"
#include "social/QueryBuilder.h"
#include "social/RealtimeClient.h"
#include "social/SupabaseAuth.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace vorpin {
class CredentialStore;
}

namespace vorpin::social {

// The backend client: Auth, REST tables and procedures, Realtime, with supabase-js's names.
// Made once by SupabaseProvider::getSupabase; lives as long as the provider.
class SupabaseClient {
public:
    SupabaseClient(BackendSettings settings, Scheduler& scheduler, CredentialStore& credentials);
    ~SupabaseClient();
    SupabaseClient(const SupabaseClient&) = delete;
    SupabaseClient& operator=(const SupabaseClient&) = delete;

    SupabaseAuth& auth() { return auth_; }
    // A table of schema "public".
    QueryBuilder from(const QString& table);
    // A remote procedure called with named parameters (POST /rest/v1/rpc/<name>).
    QueryBuilder rpc(const QString& name, const QJsonObject& params = {});
    // A Realtime channel; see RealtimeChannel.
    std::shared_ptr<RealtimeChannel> channel(const QString& name, ChannelOptions options = {});
    void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);

    // The address of an Edge Function ("rig-api" gives <url>/functions/v1/rig-api).
    QString functionUrl(const QString& name) const;
    const BackendSettings& settings() const { return http_.settings(); }
    BackendHttp& http() { return http_; }
    RealtimeClient& realtime() { return *realtime_; }

private:
    friend class QueryBuilder;
    QCoro::Task<BackendResponse> send(QueryBuilder::Request request, bool singleRow, bool maybeSingleRow);

    BackendHttp http_;
    SupabaseAuth auth_;
    std::unique_ptr<RealtimeClient> realtime_;
    quint64 authListener_ = 0;
};

} // namespace vorpin::social
