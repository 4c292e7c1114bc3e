/*
 * Creates the single SupabaseClient lazily. creating_, ready_ and created_ let concurrent first
 * callers share one creation.
 */
#include "social/SupabaseProvider.h"

namespace vorpin::social {

SupabaseProvider::SupabaseProvider(BackendSettings settings, Scheduler& scheduler, CredentialStore& credentials)
    : settings_(std::move(settings)), scheduler_(scheduler), credentials_(credentials) {}

SupabaseProvider::~SupabaseProvider() = default;

bool SupabaseProvider::isSocialConfigured() const {
    return social::isSocialConfigured(settings_);
}

QCoro::Task<SupabaseClient*> SupabaseProvider::getSupabase() {
    if (!isSocialConfigured())
        co_return nullptr;
    if (ready_)
        co_return client_.get();
    // Callers arriving while restoreSession is awaited wait on created_, then read client_.
    if (creating_) {
        const Completion<bool> made = created_.join();
        co_await made;
        co_return client_.get();
    }
    creating_ = true;
    client_ = std::make_unique<SupabaseClient>(settings_, scheduler_, credentials_);
    co_await client_->auth().restoreSession();
    // Set only after the restore, so existingClient() stays null until then.
    ready_ = true;
    creating_ = false;
    created_.finish(true);
    co_return client_.get();
}

} // namespace vorpin::social
