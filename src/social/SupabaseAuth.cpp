/*
 * Runs the auth side of the backend: signing up and in, signing out, reading the user and keeping
 * the session fresh. All state lives in Private: the in-memory session, its copy in the credential
 * store, one refresh timer and the listeners told of sign-in, refresh and sign-out. Sign-in and
 * sign-out move an epoch counter, and a refresh that finishes in an older epoch is discarded, so
 * it cannot bring back a session the user left. After each await, coroutines check a weak copy of
 * the alive flag and return without touching state once Private is destroyed.
 */
#include "social/SupabaseAuth.h"

#include "runtime/CredentialStore.h"
#include "runtime/Spawn.h"
#include "social/BackendHttp.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iterator>

namespace vorpin::social {
namespace {

const QString SESSION_MISSING = QStringLiteral("Auth session missing!");
// A token born expired is not refreshed again sooner than this, so a server that hands out such
// tokens is not asked in a tight loop.
constexpr qint64 BORN_EXPIRED_GAP_MS = 30000;

// Builds a request under the auth path. Only POST requests get a JSON body and a content type, so
// GET requests carry neither.
HttpRequest authRequest(QByteArray method, QString path, const QJsonObject& body = {}) {
    HttpRequest request;
    request.method = std::move(method);
    request.path = QStringLiteral("/auth/v1") + path;
    // Selects the {code, message} error body.
    request.addHeader("X-Supabase-Api-Version", "2024-01-01");
    if (request.method == "POST") {
        request.addHeader("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return request;
}

// An answer with both optional parts empty and only the error set.
AuthResponse failed(BackendError error) {
    return {std::nullopt, std::nullopt, std::move(error)};
}

// Statuses after which a refresh is worth trying again later: no answer, or the service's own trouble.
bool isTransient(const BackendError& error) {
    // For example, 0 (no answer), 409, 429 and 503 are retried later, while 400 or 401 on a
    // refresh means the token was refused.
    return error.status == 0 || error.status >= 500 || error.status == 409 || error.status == 429;
}

// Local is handled after the switch, so any value outside the enum also maps to local.
const char* scopeName(SignOutScope scope) {
    switch (scope) {
    case SignOutScope::Global:
        return "global";
    case SignOutScope::Others:
        return "others";
    case SignOutScope::Local:
        break;
    }
    return "local";
}

} // namespace

struct SupabaseAuth::Private {
    Private(BackendHttp& h, Scheduler& s, CredentialStore& c) : http(h), scheduler(s), credentials(c) {}

    BackendHttp& http;
    Scheduler& scheduler;
    CredentialStore& credentials;
    std::optional<Session> session;
    Observers<AuthEvent, std::optional<Session>> listeners;
    Scheduler::TimerId refreshTimer = 0;
    // Index into the retry delays. It goes back to zero with every new session and moves up after
    // each transient refresh failure.
    std::size_t retryStep = 0;
    // While a refresh runs, other callers join its waiters and get its result instead of sending
    // the same refresh token twice.
    bool refreshing = false;
    Waiters<AuthResponse> refreshWaiters;
    quint64 epoch = 0; // moves on every sign-in and sign-out; a refresh of an older epoch is dropped
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    qint64 wallMs() const { return scheduler.localDateTime().toMSecsSinceEpoch(); }
    qint64 wallSecs() const { return wallMs() / 1000; }

    // Refreshes ahead by half the lifetime, never negative and cut to REFRESH_MARGIN_MS when that
    // is smaller. For example, a 20-second token gives a 10,000 ms margin.
    qint64 marginMs(const Session& s) const { return std::clamp<qint64>(s.expiresIn * 500, 0, REFRESH_MARGIN_MS); }
    // expiresAt is in seconds, hence the factor of 1000 against the wall clock in milliseconds.
    bool needsRefresh(const Session& s) const { return s.expiresAt * 1000 - marginMs(s) <= wallMs(); }
    bool isExpired(const Session& s) const { return s.expiresAt * 1000 <= wallMs(); }

    // A failed write is only logged. The session keeps working in memory but will not survive a
    // restart.
    QCoro::Task<> store(const Session& s) {
        const Status written = co_await credentials.write(
            SESSION_STORAGE_KEY, QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact)));
        if (!written)
            qWarning().noquote() << "[social] could not keep the session in the credential store:" << written.error();
    }

    // Only one timer is kept, since each arm cancels the last. The callback holds a weak flag, so
    // a timer that fires after destruction spawns nothing.
    void arm(qint64 delayMs) {
        scheduler.cancel(refreshTimer);
        std::weak_ptr<bool> weak = alive;
        refreshTimer = scheduler.callAfter(delayMs, [this, weak] {
            if (weak.lock())
                spawn(scheduledRefresh(), QStringLiteral("session refresh"));
        });
    }

    void armAhead() {
        scheduler.cancel(refreshTimer);
        refreshTimer = 0;
        if (!session)
            return;
        // For example, a token due for refresh in 1800 s arms the timer for 1800 s. A due time
        // already past fires at once, unless the token was issued with no lifetime, which waits
        // BORN_EXPIRED_GAP_MS.
        const qint64 due = session->expiresAt * 1000 - marginMs(*session) - wallMs();
        arm(std::max<qint64>(due, session->expiresIn <= 0 ? BORN_EXPIRED_GAP_MS : 0));
    }

    // Retries only a transient failure while a session remains. The delays step through
    // REFRESH_RETRY_MS and then stay at its last entry. A refused token is handled inside
    // refresh(), not here.
    QCoro::Task<> scheduledRefresh() {
        std::weak_ptr<bool> weak = alive;
        const AuthResponse outcome = co_await refresh();
        if (!weak.lock() || !session || outcome.ok() || !isTransient(*outcome.error))
            co_return;
        arm(REFRESH_RETRY_MS[std::min(retryStep, std::size(REFRESH_RETRY_MS) - 1)]);
        ++retryStep;
    }

    // The service refused the refresh token: the session is over on its side. The access token
    // still works until it expires, so it is kept to then; after that, signed out.
    QCoro::Task<> refused() {
        if (isExpired(*session)) {
            co_await forget();
            co_return;
        }
        // Arms the timer for the moment of expiry. When it fires, the refresh is refused again,
        // and with the token now expired the session is forgotten.
        arm(session->expiresAt * 1000 - wallMs());
    }

    QCoro::Task<AuthResponse> refresh() {
        if (!session)
            co_return failed({SESSION_MISSING, {}, {}, {}, 0});
        // Concurrent callers share one request: the first sends it and the rest wait on the same
        // result.
        if (refreshing) {
            const Completion<AuthResponse> shared = refreshWaiters.join();
            co_return co_await shared;
        }
        refreshing = true;
        std::weak_ptr<bool> weak = alive;
        // The epoch at the start shows whether a sign-in or sign-out happened during the request.
        const quint64 startedIn = epoch;
        HttpRequest request = authRequest("POST", QStringLiteral("/token?grant_type=refresh_token"),
                                          {{QStringLiteral("refresh_token"), session->refreshToken}});
        const AuthResponse outcome = co_await exchange(std::move(request), QString());
        if (!weak.lock())
            co_return outcome;
        AuthResponse result = outcome;
        // A newer epoch means a sign-in or sign-out came in between. Nothing is stored, and the
        // result reads as a missing session.
        if (epoch != startedIn) {
            result = failed({SESSION_MISSING, {}, {}, {}, 0});
        } else if (outcome.session) {
            // The new refresh token is kept before its access token is used: the old one is spent.
            co_await store(*outcome.session);
            if (!weak.lock())
                co_return outcome;
            if (epoch != startedIn) {
                // Signed out meanwhile: what was just stored must not outlive the sign-out.
                co_await credentials.remove(SESSION_STORAGE_KEY);
                if (!weak.lock())
                    co_return outcome;
                result = failed({SESSION_MISSING, {}, {}, {}, 0});
            } else {
                session = outcome.session;
                retryStep = 0;
                armAhead();
                listeners.notify(AuthEvent::TokenRefreshed, session);
            }
        } else if (outcome.ok()) {
            result = failed(unreadableAnswer(200));
        } else if (!isTransient(*outcome.error)) {
            co_await refused();
            if (!weak.lock())
                co_return outcome;
        }
        // The waiters are released with the same result the first caller gets.
        refreshing = false;
        refreshWaiters.finish(result);
        co_return result;
    }

    // One Auth request: the parsed answer, or the error of the status or of no answer.
    QCoro::Task<AuthResponse> exchange(HttpRequest request, QString bearer) {
        // A transport failure passes through as it is, and a non-2xx status becomes the parsed
        // error body.
        const HttpAnswer answer = co_await http.send(std::move(request), std::move(bearer));
        if (answer.failure)
            co_return failed(*answer.failure);
        if (answer.status < 200 || answer.status > 299)
            co_return failed(parseErrorBody(answer.status, answer.body));
        AuthResponse parsed = parseAuthAnswer(answer.body, wallSecs());
        // A parse error in a 2xx answer keeps the real status, so isTransient judges it by that
        // status.
        if (parsed.error)
            parsed.error->status = answer.status;
        co_return parsed;
    }

    // Shared by sign-up and password sign-in. The session is written to the credential store
    // before it becomes current, and only then does the epoch move, so a refresh started under the
    // old session is discarded. An answer without a session is passed through untouched.
    QCoro::Task<AuthResponse> signIn(HttpRequest request) {
        std::weak_ptr<bool> weak = alive;
        AuthResponse outcome = co_await exchange(std::move(request), {});
        if (!weak.lock() || !outcome.session)
            co_return outcome;
        co_await store(*outcome.session);
        if (!weak.lock())
            co_return outcome;
        ++epoch;
        session = outcome.session;
        retryStep = 0;
        armAhead();
        listeners.notify(AuthEvent::SignedIn, session);
        co_return outcome;
    }

    // Drops the session here and in the credential store; an error when the store kept it.
    QCoro::Task<std::optional<BackendError>> forget() {
        // The epoch moves first, so a refresh in flight drops its result. The timer and the
        // in-memory copy are cleared before the store is touched, so the session is gone here even
        // if removal fails. Listeners hear SignedOut only when a session was held.
        ++epoch;
        scheduler.cancel(refreshTimer);
        refreshTimer = 0;
        const bool had = session.has_value();
        session.reset();
        std::weak_ptr<bool> weak = alive;
        const Status removed = co_await credentials.remove(SESSION_STORAGE_KEY);
        if (!weak.lock())
            co_return std::nullopt;
        if (had)
            listeners.notify(AuthEvent::SignedOut, std::nullopt);
        if (!removed)
            co_return BackendError{
                QStringLiteral("Signed out, but the saved session could not be removed."), removed.error(), {}, {}, 0};
        co_return std::nullopt;
    }
};

SupabaseAuth::SupabaseAuth(BackendHttp& http, Scheduler& scheduler, CredentialStore& credentials)
    : d_(std::make_unique<Private>(http, scheduler, credentials)) {}

// Cancels the pending refresh timer. Destroying Private then expires the weak flags that suspended
// coroutines check.
SupabaseAuth::~SupabaseAuth() {
    d_->scheduler.cancel(d_->refreshTimer);
}

// Loads the stored session at start without contacting the service. A store read failure is logged
// and leaves no session, and an unreadable entry is deleted. No listener is told. Arming the timer
// makes a session that is already due refresh at once.
QCoro::Task<> SupabaseAuth::restoreSession() {
    std::weak_ptr<bool> weak = d_->alive;
    const auto stored = co_await d_->credentials.read(SESSION_STORAGE_KEY);
    if (!weak.lock())
        co_return;
    if (!stored) {
        qWarning().noquote() << "[social] could not read the session from the credential store:" << stored.error();
        co_return;
    }
    if (!stored.value())
        co_return;
    const auto session = Session::fromJson(QJsonDocument::fromJson(stored.value()->toUtf8()).object());
    if (!session) {
        qWarning().noquote() << "[social] the stored session was unreadable and is dropped";
        co_await d_->credentials.remove(SESSION_STORAGE_KEY);
        co_return;
    }
    d_->session = session;
    d_->armAhead();
}

// Goes through Private::signIn, which keeps any returned session.
QCoro::Task<AuthResponse> SupabaseAuth::signUp(QString email, QString password) {
    return d_->signIn(authRequest("POST", QStringLiteral("/signup"),
                                  {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
}

QCoro::Task<AuthResponse> SupabaseAuth::signInWithPassword(QString email, QString password) {
    return d_->signIn(authRequest("POST", QStringLiteral("/token?grant_type=password"),
                                  {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
}

std::optional<Session> SupabaseAuth::getSession() const {
    return d_->session;
}

QCoro::Task<AuthResponse> SupabaseAuth::getUser() {
    if (!d_->session)
        co_return failed({SESSION_MISSING, {}, {}, {}, 0});
    const HttpRequest request = authRequest("GET", QStringLiteral("/user"));
    const QString token = co_await accessToken();
    // The token is fetched first, which refreshes a session near expiry. It can be the anonymous
    // key if that refresh ended the session.
    AuthResponse answer = co_await d_->exchange(request, token);
    // An expired token reads as 401 or 403 bad_jwt: refresh once and ask again.
    if (answer.error && (answer.error->status == 401 || answer.error->code == QLatin1String("bad_jwt"))) {
        // A refresh happens only if the rejected token is still current. If the refresh fails, the
        // first answer is returned.
        const auto fresh = co_await tokenAfterRejection(token);
        if (fresh)
            answer = co_await d_->exchange(request, *fresh);
    }
    co_return answer;
}

// Without a session, only the local copies are dropped. Otherwise the service is asked first. 401,
// 403 and 404 mean the session is already gone there, so it is dropped locally as on success. A
// network failure or any other error leaves the session in place and is returned. Scope Others
// keeps this device signed in.
QCoro::Task<std::optional<BackendError>> SupabaseAuth::signOut(SignOutScope scope) {
    if (!d_->session)
        co_return co_await d_->forget();
    std::weak_ptr<bool> weak = d_->alive;
    HttpRequest request = authRequest("POST", QStringLiteral("/logout?scope=") + QLatin1String(scopeName(scope)));
    const HttpAnswer answer = co_await d_->http.send(std::move(request), d_->session->accessToken);
    if (!weak.lock())
        co_return std::nullopt;
    if (answer.failure)
        co_return answer.failure;
    const bool gone = answer.status == 401 || answer.status == 403 || answer.status == 404;
    if ((answer.status < 200 || answer.status > 299) && !gone)
        co_return parseErrorBody(answer.status, answer.body);
    if (scope == SignOutScope::Others)
        co_return std::nullopt;
    co_return co_await d_->forget();
}

QCoro::Task<AuthResponse> SupabaseAuth::refreshSession() {
    return d_->refresh();
}

// Without a session the anonymous key is the bearer. A session near expiry is refreshed first, and
// if that leaves no session the anonymous key is used. After destruction an empty string comes
// back.
QCoro::Task<QString> SupabaseAuth::accessToken() {
    if (!d_->session)
        co_return d_->http.settings().anonKey;
    if (d_->needsRefresh(*d_->session)) {
        std::weak_ptr<bool> weak = d_->alive;
        co_await d_->refresh();
        if (!weak.lock())
            co_return QString();
    }
    co_return d_->session ? d_->session->accessToken : d_->http.settings().anonKey;
}

// If another call already replaced the rejected token, the newer token is answered without a
// request. Otherwise one refresh runs, and a failed refresh yields nothing.
QCoro::Task<std::optional<QString>> SupabaseAuth::tokenAfterRejection(QString rejected) {
    if (!d_->session)
        co_return std::nullopt;
    if (d_->session->accessToken != rejected)
        co_return d_->session->accessToken;
    const AuthResponse outcome = co_await d_->refresh();
    if (!outcome.session)
        co_return std::nullopt;
    co_return outcome.session->accessToken;
}

// Listeners get SignedIn, TokenRefreshed or SignedOut with the session or null. The returned id
// removes them.
quint64 SupabaseAuth::onAuthStateChange(Listener listener) {
    return d_->listeners.add(std::move(listener));
}

void SupabaseAuth::removeAuthStateListener(quint64 id) {
    d_->listeners.remove(id);
}

} // namespace vorpin::social
