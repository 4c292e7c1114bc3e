#pragma once

#include "runtime/Scheduler.h"
#include "social/BackendSettings.h"
#include "social/SupabaseClient.h"
#include "social/Waiters.h"

#include <QCoroTask>

#include <memory>

namespace vorpin {
class CredentialStore;
}

namespace vorpin::social {

// Owns the one backend client. Nothing is made, read or sent until getSupabase() is first
// called; callers call it only while Social is on or the Social view is open.
class SupabaseProvider {
public:
    SupabaseProvider(BackendSettings settings, Scheduler& scheduler, CredentialStore& credentials);
    ~SupabaseProvider();

    // True when the anonymous key is set.
    bool isSocialConfigured() const;
    // The shared client, made on the first call (the stored session read back, its refresh
    // armed); concurrent first calls share that one creation. Null when Social is not
    // configured: then no client is ever made and nothing is sent.
    QCoro::Task<SupabaseClient*> getSupabase();
    // The client when it exists already (no creation).
    SupabaseClient* existingClient() const { return ready_ ? client_.get() : nullptr; }

    const BackendSettings& settings() const { return settings_; }

private:
    BackendSettings settings_;
    Scheduler& scheduler_;
    CredentialStore& credentials_;
    std::unique_ptr<SupabaseClient> client_;
    bool creating_ = false;
    bool ready_ = false;
    Waiters<bool> created_;
};

} // namespace vorpin::social
