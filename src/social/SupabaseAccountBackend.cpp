/*
 * Implements the account operations as calls on the shared backend client. Auth calls go to its
 * auth part; profile, name-request and settings rows go through table queries; account deletion
 * and the friend code go through remote procedures. Each method first awaits the client from the
 * provider and answers a not-configured error when there is none. Small helpers then turn the raw
 * response into an Answer, telling service errors, empty reads and answers of the wrong shape
 * apart. The class keeps no state besides the provider and credential store references.
 */
#include "social/SupabaseAccountBackend.h"

#include "runtime/CredentialStore.h"
#include "social/AuthSession.h"
#include "social/SocialIdentity.h"
#include "social/SupabaseClient.h"
#include "social/SupabaseProvider.h"

namespace vorpin::social {
namespace {

// Column names used in filters and rows. Profiles are keyed by id; name requests and app settings
// are keyed by user_id.
const QString PROFILE_ID = QStringLiteral("id");
const QString USER_ID = QStringLiteral("user_id");

// Names the Answer type once for the many error returns whose payload type differs.
template <class T> Answer<T> failedWith(const BackendError& error) {
    return Answer<T>::fail(error);
}

// For writes whose body is not needed: any error fails the answer, and anything else counts as
// done.
Answer<Done> doneOrError(const BackendResponse& response) {
    return response.error ? Answer<Done>::fail(*response.error) : Answer<Done>::ok({});
}

// An at-most-one-row read: the row, none, or an answer of the wrong shape.
Answer<std::optional<QJsonObject>> maybeRow(const BackendResponse& response) {
    if (response.error)
        return failedWith<std::optional<QJsonObject>>(*response.error);
    // Null or undefined data is how an at-most-one read reports no row, so it is an empty answer,
    // not an error.
    if (response.data.isNull() || response.data.isUndefined())
        return Answer<std::optional<QJsonObject>>::ok(std::nullopt);
    // Anything other than an object, such as an array, is reported as unreadable, keeping the HTTP
    // status.
    if (!response.data.isObject())
        return failedWith<std::optional<QJsonObject>>(unreadableAnswer(response.status));
    return Answer<std::optional<QJsonObject>>::ok(response.data.toObject());
}

Answer<AuthAnswer> authAnswer(const AuthResponse& response) {
    if (response.error)
        return Answer<AuthAnswer>::fail(*response.error);
    // The user id is set only when the user is present with a non-empty id. hasSession tells the
    // caller whether a session came back as well.
    AuthAnswer answer;
    if (response.user && !response.user->id.isEmpty())
        answer.userId = response.user->id;
    answer.hasSession = response.session.has_value();
    return Answer<AuthAnswer>::ok(answer);
}

} // namespace

SupabaseAccountBackend::SupabaseAccountBackend(SupabaseProvider& provider, CredentialStore& credentials)
    : provider_(provider), credentials_(credentials) {}

// Waits for the provider to make or return the client. A null pointer means the backend is not
// configured.
QCoro::Task<SupabaseClient*> SupabaseAccountBackend::client() {
    SupabaseClient* made = co_await provider_.getSupabase();
    co_return made;
}

QString SupabaseAccountBackend::loginEmailDomain() const {
    return provider_.settings().loginEmailDomain;
}

// Checks in order. No configuration means no session. An existing client's in-memory session
// decides the answer. Otherwise the stored copy is read without creating a client, and a store
// that cannot be read counts as no session.
QCoro::Task<bool> SupabaseAccountBackend::hasStoredSession() {
    if (!provider_.isSocialConfigured())
        co_return false;
    if (SupabaseClient* made = provider_.existingClient())
        co_return made->auth().getSession().has_value();
    const auto stored = co_await credentials_.read(SESSION_STORAGE_KEY);
    co_return stored.isOk() && stored.value().has_value();
}

QCoro::Task<Answer<AuthAnswer>> SupabaseAccountBackend::signUp(QString email, QString password) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<AuthAnswer>::fail(notConfiguredError());
    const AuthResponse answer = co_await c->auth().signUp(email, password);
    co_return authAnswer(answer);
}

QCoro::Task<Answer<AuthAnswer>> SupabaseAccountBackend::signIn(QString email, QString password) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<AuthAnswer>::fail(notConfiguredError());
    const AuthResponse answer = co_await c->auth().signInWithPassword(email, password);
    co_return authAnswer(answer);
}

// Unlike sessionUserId, this asks the service for the user, so a session the service no longer
// accepts yields nothing. Without a local session no request is sent.
QCoro::Task<std::optional<QString>> SupabaseAccountBackend::currentUserId() {
    SupabaseClient* c = co_await client();
    if (!c || !c->auth().getSession())
        co_return std::nullopt;
    const AuthResponse user = co_await c->auth().getUser();
    if (user.error || !user.user || user.user->id.isEmpty())
        co_return std::nullopt;
    co_return user.user->id;
}

// Reads only the session held in memory. No request goes out beyond obtaining the client.
QCoro::Task<std::optional<QString>> SupabaseAccountBackend::sessionUserId() {
    SupabaseClient* c = co_await client();
    const std::optional<Session> session = c ? c->auth().getSession() : std::nullopt;
    if (!session || session->user.id.isEmpty())
        co_return std::nullopt;
    co_return session->user.id;
}

// Local scope ends only this device's session. An error from the auth part becomes the failure.
QCoro::Task<Answer<Done>> SupabaseAccountBackend::signOutThisDevice() {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    const std::optional<BackendError> error = co_await c->auth().signOut(SignOutScope::Local);
    co_return error ? Answer<Done>::fail(*error) : Answer<Done>::ok({});
}

// The client keeps no way to drop a session without asking the service; the stored copy goes,
// so the next start is signed out, and the held one fails at its next use.
QCoro::Task<> SupabaseAccountBackend::forgetSession() {
    co_await credentials_.remove(SESSION_STORAGE_KEY);
}

// Selects only the id column. maybeSingle turns zero rows into an empty answer rather than an
// error.
QCoro::Task<Answer<std::optional<QJsonObject>>> SupabaseAccountBackend::findProfileId(QString userId) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return failedWith<std::optional<QJsonObject>>(notConfiguredError());
    const BackendResponse response =
        co_await c->from(QStringLiteral("profiles")).select(PROFILE_ID).eq(PROFILE_ID, userId).maybeSingle().execute();
    co_return maybeRow(response);
}

// The inserted row carries only the id.
QCoro::Task<Answer<Done>> SupabaseAccountBackend::insertProfile(QString userId) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    const QJsonObject row{{PROFILE_ID, userId}};
    const BackendResponse response = co_await c->from(QStringLiteral("profiles")).insert(row).execute();
    co_return doneOrError(response);
}

// single() asks for exactly one row, so a missing profile comes back as a service error. Data that
// is not an object is reported as unreadable.
QCoro::Task<Answer<QJsonObject>> SupabaseAccountBackend::readProfile(QString userId) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return failedWith<QJsonObject>(notConfiguredError());
    const BackendResponse row = co_await c->from(QStringLiteral("profiles"))
                                    .select(QString::fromLatin1(PROFILE_COLUMNS))
                                    .eq(PROFILE_ID, userId)
                                    .single()
                                    .execute();
    if (row.error)
        co_return failedWith<QJsonObject>(*row.error);
    if (!row.data.isObject())
        co_return failedWith<QJsonObject>(unreadableAnswer(row.status));
    co_return Answer<QJsonObject>::ok(row.data.toObject());
}

// Writes only the given columns on the user's row. Because only errors fail, an update that
// matches no row still counts as done.
QCoro::Task<Answer<Done>> SupabaseAccountBackend::updateProfile(QString userId, QJsonObject columns) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    const BackendResponse response =
        co_await c->from(QStringLiteral("profiles")).update(columns).eq(PROFILE_ID, userId).execute();
    co_return doneOrError(response);
}

// Passes on whatever JSON value the procedure returns, without checking its shape.
QCoro::Task<Answer<QJsonValue>> SupabaseAccountBackend::myFriendCode() {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return failedWith<QJsonValue>(notConfiguredError());
    const BackendResponse code = co_await c->rpc(QStringLiteral("my_friend_code")).execute();
    if (code.error)
        co_return failedWith<QJsonValue>(*code.error);
    co_return Answer<QJsonValue>::ok(code.data);
}

// The procedure is called with no arguments; no user id is sent.
QCoro::Task<Answer<Done>> SupabaseAccountBackend::deleteMyAccount() {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    const BackendResponse response = co_await c->rpc(QStringLiteral("delete_my_account")).execute();
    co_return doneOrError(response);
}

// Deletes every app_settings row whose user_id matches.
QCoro::Task<Answer<Done>> SupabaseAccountBackend::deleteAppSettings(QString userId) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    const BackendResponse response =
        co_await c->from(QStringLiteral("app_settings")).deleteRows().eq(USER_ID, userId).execute();
    co_return doneOrError(response);
}

// At most one request row per user. No row means no request was made.
QCoro::Task<Answer<std::optional<QJsonObject>>> SupabaseAccountBackend::readNameRequest(QString userId) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return failedWith<std::optional<QJsonObject>>(notConfiguredError());
    const BackendResponse response = co_await c->from(QStringLiteral("name_requests"))
                                         .select(QString::fromLatin1(NAME_REQUEST_COLUMNS))
                                         .eq(USER_ID, userId)
                                         .maybeSingle()
                                         .execute();
    co_return maybeRow(response);
}

// Upserting on user_id keeps one request per user: a new name replaces the old one and sets its
// status back to pending.
QCoro::Task<Answer<Done>> SupabaseAccountBackend::upsertNameRequest(QString userId, QString name) {
    SupabaseClient* c = co_await client();
    if (!c)
        co_return Answer<Done>::fail(notConfiguredError());
    const QJsonObject row{{USER_ID, userId},
                          {QStringLiteral("requested_name"), name},
                          {QStringLiteral("status"), QStringLiteral("pending")}};
    const BackendResponse response = co_await c->from(QStringLiteral("name_requests")).upsert(row, USER_ID).execute();
    co_return doneOrError(response);
}

} // namespace vorpin::social
