/*
 * Wires one HTTP layer, the Auth service and a Realtime client together, and turns QueryBuilder
 * requests into HTTP calls. The constructor builds http_ first and auth_ on top of it, following
 * the member order in the class, and then the Realtime client, which fetches its tokens through
 * auth_. An Auth listener keeps the socket's token in step with sign-in and sign-out. send() adds
 * the headers, asks auth_ for a token, retries once after a 401 and hands the answer to
 * readRestAnswer.
 */
#include "social/SupabaseClient.h"

namespace vorpin::social {

SupabaseClient::SupabaseClient(BackendSettings settings, Scheduler& scheduler, CredentialStore& credentials)
    : http_(settings, scheduler), auth_(http_, scheduler, credentials) {
    // Realtime gets a callback rather than a token, so each time it asks auth_ and receives either
    // a refreshed user token or the project key.
    realtime_ =
        std::make_unique<RealtimeClient>(std::move(settings), scheduler, [this] { return auth_.accessToken(); });
    // The socket follows the session: the user's token while signed in, the project key after.
    authListener_ = auth_.onAuthStateChange([this](AuthEvent, const std::optional<Session>& session) {
        realtime_->setAuth(session ? session->accessToken : http_.settings().anonKey);
    });
}

SupabaseClient::~SupabaseClient() {
    // auth_ outlives realtime_ during member destruction, so the listener is removed first;
    // otherwise a late auth event could call into a destroyed realtime_.
    auth_.removeAuthStateListener(authListener_);
}

QueryBuilder SupabaseClient::from(const QString& table) {
    return QueryBuilder(this, QueryBuilder::Kind::Table, table);
}

QueryBuilder SupabaseClient::rpc(const QString& name, const QJsonObject& params) {
    QueryBuilder builder(this, QueryBuilder::Kind::Rpc, name);
    builder.body_ = params;
    return builder;
}

std::shared_ptr<RealtimeChannel> SupabaseClient::channel(const QString& name, ChannelOptions options) {
    return realtime_->channel(name, options);
}

void SupabaseClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
    realtime_->removeChannel(channel);
}

QString SupabaseClient::functionUrl(const QString& name) const {
    return backendAddress(http_.settings(), QStringLiteral("/functions/v1/") + name);
}

QCoro::Task<BackendResponse> SupabaseClient::send(QueryBuilder::Request request, bool singleRow, bool maybeSingleRow) {
    HttpRequest http;
    http.method = request.method;
    http.path = request.path;
    http.body = request.body;
    if (!request.body.isEmpty())
        http.addHeader("Content-Type", "application/json");
    if (!request.prefer.isEmpty())
        http.addHeader("Prefer", request.prefer);
    if (!request.accept.isEmpty())
        http.addHeader("Accept", request.accept);
    // PostgREST reads the schema from Accept-Profile on reads and from Content-Profile on writes,
    // and every request here targets "public".
    http.addHeader(http.method == "GET" ? QByteArray("Accept-Profile") : QByteArray("Content-Profile"), "public");

    QString token = co_await auth_.accessToken();
    HttpAnswer answer = co_await http_.send(http, token);
    // An access token the server no longer takes (expired, or revoked on another device):
    // refresh once and send again.
    if (!answer.failure && answer.status == 401) {
        // The rejected token is passed so that no second refresh starts when a newer token already
        // exists. When no token comes back, nothing is resent and the 401 goes on to
        // readRestAnswer.
        const auto fresh = co_await auth_.tokenAfterRejection(token);
        if (fresh)
            answer = co_await http_.send(http, *fresh);
    }
    // A transport failure, including one on the retry, yields null data together with that error.
    if (answer.failure) {
        BackendResponse failed;
        failed.data = QJsonValue::Null;
        failed.error = answer.failure;
        co_return failed;
    }
    co_return readRestAnswer(answer.status, answer.body, singleRow, maybeSingleRow);
}

} // namespace vorpin::social
