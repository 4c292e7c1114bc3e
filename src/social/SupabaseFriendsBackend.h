#pragma once

#include "social/FriendsBackend.h"

namespace vorpin::social {

class SupabaseProvider;

// Friends, profile names and the boards over the shared backend client.
class SupabaseFriendsBackend final : public FriendsBackend {
public:
    explicit SupabaseFriendsBackend(SupabaseProvider& provider) : provider_(provider) {}

    QCoro::Task<Answer<QJsonValue>> call(QString procedure, QJsonObject params) override;
    QCoro::Task<Answer<QJsonValue>> readProfileNames(QString deviceId) override;

private:
    SupabaseProvider& provider_;
};

} // namespace vorpin::social
