#pragma once

#include "runtime/Observers.h"
#include "runtime/Scheduler.h"
#include "social/AuthSession.h"
#include "social/Waiters.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vorpin {
class CredentialStore;
}

namespace vorpin::social {

class BackendHttp;

enum class AuthEvent { SignedIn, SignedOut, TokenRefreshed };
enum class SignOutScope { Global, Local, Others };

// Refresh this long before the access token expires (half the token's life when that is shorter).
inline constexpr qint64 REFRESH_MARGIN_MS = 90000;
// After a refresh failed for want of an answer, try again after these pauses, then the last one.
inline constexpr qint64 REFRESH_RETRY_MS[] = {1000, 2000, 5000, 10000, 30000};

// The Auth service for password accounts. The session is kept in memory and in the credential
// store under "switch2_social_auth" only (never in store.json, never in a log), and refreshed
// on the scheduler ahead of its expiry; only one refresh runs at a time and concurrent callers
// share it. A refresh that the service refuses signs out once the access token has expired;
// one that found no answer keeps the session and tries again.
class SupabaseAuth {
public:
    SupabaseAuth(BackendHttp& http, Scheduler& scheduler, CredentialStore& credentials);
    ~SupabaseAuth();
    SupabaseAuth(const SupabaseAuth&) = delete;
    SupabaseAuth& operator=(const SupabaseAuth&) = delete;

    // Reads the stored session (no request) and arms its refresh. Called once by the client's
    // creation; a session that is unreadable is dropped.
    QCoro::Task<> restoreSession();

    // POST /signup: the user and, when the project needs no e-mail confirmation, a session
    // (then signed in and stored).
    QCoro::Task<AuthResponse> signUp(QString email, QString password);
    // POST /token?grant_type=password: signed in and stored.
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // The session held now, from memory (no request); none when signed out.
    std::optional<Session> getSession() const;
    // GET /user with the session's token: the user as the service sees it, validated there.
    // Without a session: an error, and no request.
    QCoro::Task<AuthResponse> getUser();
    // POST /logout?scope=..., then the session is forgotten and removed from the credential
    // store. An answer of 401, 403 or 404 (the session is already gone on the service, as after
    // the account's deletion) counts as done. When no answer arrived the error is returned and
    // the session is kept, so signing out again works.
    QCoro::Task<std::optional<BackendError>> signOut(SignOutScope scope = SignOutScope::Local);
    // POST /token?grant_type=refresh_token now (shared with any refresh in flight).
    QCoro::Task<AuthResponse> refreshSession();

    // A token for a request: the session's access token, refreshed first when it expires
    // within the margin; the project key when signed out.
    QCoro::Task<QString> accessToken();
    // After a 401 from REST: one refresh, unless a newer token than `rejected` exists already.
    // Yields the token to retry with, or none when no fresher token could be had.
    QCoro::Task<std::optional<QString>> tokenAfterRejection(QString rejected);

    using Listener = std::function<void(AuthEvent, const std::optional<Session>&)>;
    // Told of every sign-in, refresh and sign-out, in order.
    quint64 onAuthStateChange(Listener listener);
    void removeAuthStateListener(quint64 id);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace vorpin::social
