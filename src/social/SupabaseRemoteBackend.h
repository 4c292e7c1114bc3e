/*
 * Declares the RemoteBackend used for the cloud remote. Each override is declared here and defined
 * outside this header, over the SupabaseProvider passed to the constructor. The provider is held
 * by reference and never copied, so one provider serves every call made through this backend.
 */
#pragma once

#include "social/RemoteBackend.h"

namespace vorpin::social {

class SupabaseClient;
class SupabaseProvider;

// The cloud remote's calls over the shared backend client.
class SupabaseRemoteBackend final : public RemoteBackend {
public:
    explicit SupabaseRemoteBackend(SupabaseProvider& provider) : provider_(provider) {}

    QString backendUrl() const override;
    QCoro::Task<std::optional<QString>> sessionUserId() override;
    QCoro::Task<BackendResponse> rpc(QString name, QJsonObject params) override;
    QCoro::Task<BackendResponse> activeKeys() override;
    QCoro::Task<BackendResponse> recentCommands(int limit) override;
    QCoro::Task<BackendResponse> pendingCommandIds(QString createdAfter, int limit) override;
    QCoro::Task<BackendResponse> usage(QString userId, QString day) override;
    QCoro::Task<Unwatch> watchCommands(QString userId, InsertCallback onInsert) override;
    QCoro::Task<std::shared_ptr<BroadcastChannel>> openBroadcast(QString name) override;

private:
    // A reference member, not an owned object: the provider must outlive this backend, and the
    // class cannot be copy-assigned.
    SupabaseProvider& provider_;
};

} // namespace vorpin::social
