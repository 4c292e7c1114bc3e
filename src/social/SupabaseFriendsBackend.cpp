/*
 * Implements FriendsBackend over the shared client. call() runs any named procedure, and
 * readProfileNames reads a device's slot names from "device_profile_names". Both fail with
 * notConfiguredError() when the provider yields no client.
 */
#include "social/SupabaseFriendsBackend.h"

#include "social/SupabaseClient.h"
#include "social/SupabaseProvider.h"

namespace vorpin::social {
namespace {

// A backend error becomes a failed Answer; otherwise the data passes through as is.
Answer<QJsonValue> answerOf(const BackendResponse& response) {
    return response.error ? Answer<QJsonValue>::fail(*response.error) : Answer<QJsonValue>::ok(response.data);
}

} // namespace

QCoro::Task<Answer<QJsonValue>> SupabaseFriendsBackend::call(QString procedure, QJsonObject params) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<QJsonValue>::fail(notConfiguredError());
    const BackendResponse response = co_await c->rpc(procedure, params).execute();
    co_return answerOf(response);
}

QCoro::Task<Answer<QJsonValue>> SupabaseFriendsBackend::readProfileNames(QString deviceId) {
    SupabaseClient* c = co_await provider_.getSupabase();
    if (!c)
        co_return Answer<QJsonValue>::fail(notConfiguredError());
    // No ordering is requested, so the slot rows arrive in whatever order the backend returns
    // them.
    const BackendResponse response = co_await c->from(QStringLiteral("device_profile_names"))
                                         .select(QStringLiteral("slot, name"))
                                         .eq(QStringLiteral("device_id"), deviceId)
                                         .execute();
    co_return answerOf(response);
}

} // namespace vorpin::social
