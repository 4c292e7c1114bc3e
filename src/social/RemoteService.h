#pragma once

#include "runtime/Scheduler.h"
#include "social/BackendError.h"
#include "social/RemoteBackend.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorpin::social {

// Calls of API keys a day, commands and state reads together, counted per UTC day.
inline constexpr int DAILY_CALL_LIMIT = 500;

// A backend error raised to the caller; what() is its display text.
class RemoteError : public std::runtime_error {
public:
    explicit RemoteError(BackendError error);
    const BackendError& error() const { return error_; }

private:
    BackendError error_;
};

struct CreatedKey {
    QString id;
    QString key;
};

// The cloud remote over the backend: API keys, the command queue, published state, usage.
// Everything but apiBase and listen's stop raises RemoteError on a backend error.
class RemoteService {
public:
    static constexpr qint64 POLL_EVERY_MS = 2500;
    // The poll looks back this far: the backend hands out a command only within 10 s of its
    // creation, and the row-change subscription takes the rest.
    static constexpr qint64 POLL_WINDOW_MS = 6000;
    static constexpr int POLL_LIMIT = 10;
    // Past this many ids the seen set starts again; the backend refuses a second claim anyway.
    static constexpr int SEEN_LIMIT = 500;
    static constexpr int ACTIVITY_LIMIT = 50;

    // A claimed command row in, a CommandOutcome ({ok, result} or {ok: false, error}) out.
    using Handler = std::function<QCoro::Task<QJsonObject>(QJsonObject command)>;
    using Stop = std::function<void()>;

    RemoteService(RemoteBackend& backend, Scheduler& scheduler);

    // <backend url without one trailing "/">/functions/v1/rig-api
    QString apiBase() const;

    QCoro::Task<CreatedKey> createKey(QString name, QString scope);
    QCoro::Task<QJsonArray> listKeys();
    QCoro::Task<> revokeKey(QString id);
    QCoro::Task<QJsonArray> listActivity(int limit = ACTIVITY_LIMIT);
    QCoro::Task<> publishState(bool enabled, QJsonObject state = {});
    QCoro::Task<QString> myChannel();
    // Today's calls (UTC); 0 without a session or while the backend has no usage table.
    QCoro::Task<int> remoteUsageToday();

    // Takes the user's queued commands (row-change subscription and a poll) and runs each
    // through handler once, reporting the outcome. The function stops it at once.
    QCoro::Task<Stop> listen(QString userId, Handler handler);

    QCoro::Task<std::optional<QString>> sessionUserId() { return backend_.sessionUserId(); }
    QCoro::Task<std::shared_ptr<BroadcastChannel>> openBroadcast(QString name) {
        return backend_.openBroadcast(std::move(name));
    }

private:
    QCoro::Task<BackendResponse> call(QString procedure, QJsonObject params);

    RemoteBackend& backend_;
    Scheduler& scheduler_;
};

} // namespace vorpin::social
