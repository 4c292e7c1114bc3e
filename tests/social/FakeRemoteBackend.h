/*
 * A test double for the remote-control backend, driven by virtual time. Tests queue commands with
 * insert. While a watcher is registered and subscriptionUp holds, each insert schedules the stored
 * insert callback latencyMs later. The client then finds ids through that callback or
 * pendingCommandIds, claims each with rpc("remote_claim"), which moves pending to running, and
 * reports with rpc("remote_finish"), which moves running to done or failed. rpc and the list reads
 * log to `calls` and wait before consulting `failing`. Published states, created keys, polled ids
 * and opened channels stay in public fields for the test to inspect.
 */
#pragma once

#include "runtime/VirtualScheduler.h"
#include "social/RemoteBackend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <map>

namespace vorpin::test {

// The backend's command queue, keys and published state in memory on virtual time. Each call
// takes `latencyMs`; `failing` names calls that answer an error. remote_claim hands a pending
// command out once and only within 10 s of its creation, as the backend does.
class FakeRemoteBackend final : public social::RemoteBackend {
public:
    // One queued command. status goes from pending to running to done or failed, or to expired
    // when claimed too late.
    struct Command {
        QString id;
        QJsonValue keyName;
        QString action;
        QJsonValue args;
        QString status = QStringLiteral("pending");
        qint64 createdMs = 0;
        QJsonObject finish; // the remote_finish parameters once reported
    };
    // One remote_publish_state call with the virtual time it arrived.
    struct Publish {
        bool enabled;
        QJsonObject state;
        qint64 atMs;
    };
    // Records the payloads of "state" events. Any other event, or any send after close, is refused
    // with false and not recorded.
    class Broadcast final : public social::BroadcastChannel {
    public:
        QString name;
        bool closed = false;
        std::vector<QJsonObject> sent;
        bool send(const QString& event, const QJsonObject& payload) override {
            if (closed || event != QStringLiteral("state"))
                return false;
            sent.push_back(payload);
            return true;
        }
        void close() override { closed = true; }
    };

    // Only a reference to the scheduler is kept, so it must outlive the fake.
    explicit FakeRemoteBackend(VirtualScheduler& clock) : clock_(clock) {}

    qint64 latencyMs = 20;
    // Matched against rpc procedure names and the read names "keys", "activity" and "poll"; usage
    // ignores it.
    QStringList failing;
    // nullopt stands for no stored session.
    std::optional<QString> userId = QStringLiteral("user-1");
    // An empty token makes my_channel answer null.
    QString channelToken = QStringLiteral("chan-token");
    // Inserts made while this is false are never delivered. announce can deliver them again once
    // it is true.
    bool subscriptionUp = true; // false: inserts are not announced
    std::map<QString, Command> commands;
    QStringList order; // command ids in creation order
    QStringList calls; // every call by name ("remote_claim:<id>" for claims)
    std::vector<Publish> publishes;
    // Every channel opened, kept alive here so tests can check it after the client drops it.
    std::vector<std::shared_ptr<Broadcast>> broadcasts;
    QJsonArray keys;     // the active keys as listed
    QJsonArray activity; // the recent commands as listed
    QJsonValue usageRow; // the remote_usage row, or null
    std::optional<social::BackendError> usageError;
    // Raised by each watchCommands call and lowered by each Unwatch call.
    int watchers = 0;

    // A command queued by the remote API at the current virtual time; announced to the
    // subscription (after the latency) while it is up.
    void insert(const QString& id, const QString& action, QJsonValue args = QJsonObject(),
                QJsonValue keyName = QStringLiteral("Home Assistant"), qint64 ageMs = 0) {
        // createdMs is set back by ageMs: with ageMs 11000 the command is already past the 10 s
        // claim window and expires on its first claim.
        commands[id] = Command{id, keyName, action, args, QStringLiteral("pending"), clock_.nowMs() - ageMs, {}};
        order << id;
        announce(id);
    }
    // The subscription tells of the row (again, when a rejoined channel repeats an insert).
    void announce(const QString& id) {
        // Without a registered callback, for example before watchCommands has finished its
        // latency, the announcement is dropped, not queued.
        if (!subscriptionUp || !onInsert_)
            return;
        // A copy is captured, so a later Unwatch does not cancel a delivery already scheduled.
        auto callback = onInsert_;
        clock_.callAfter(latencyMs, [callback, id] { callback(QJsonObject{{QStringLiteral("id"), id}}); });
    }
    // Counts the claim attempts logged for this id, whether they succeeded or not.
    int claimsOf(const QString& id) const {
        return static_cast<int>(calls.count(QStringLiteral("remote_claim:") + id));
    }

    QString backendUrl() const override { return QStringLiteral("http://127.0.0.1:54321/"); }

    QCoro::Task<std::optional<QString>> sessionUserId() override {
        co_await clock_.sleep(0);
        co_return userId;
    }

    QCoro::Task<social::BackendResponse> rpc(QString name, QJsonObject params) override {
        const QString id = params.value(QStringLiteral("p_id")).toString();
        // Claims are logged as "remote_claim:<id>" so claimsOf can count them per command.
        calls << (name == QStringLiteral("remote_claim") ? QString(name + u':' + id) : name);
        co_await clock_.sleep(latencyMs);
        // Checked after the log and the latency, so a failing procedure is still recorded and
        // still takes latencyMs.
        if (failing.contains(name))
            co_return failure(name);
        if (name == QStringLiteral("remote_claim"))
            co_return answer(claim(id));
        if (name == QStringLiteral("remote_finish")) {
            auto found = commands.find(id);
            // Only a claimed command can finish. A report for any other state changes nothing yet
            // still answers success.
            if (found != commands.end() && found->second.status == QStringLiteral("running")) {
                found->second.status =
                    params.value(QStringLiteral("p_ok")).toBool() ? QStringLiteral("done") : QStringLiteral("failed");
                found->second.finish = params;
            }
            co_return answer(QJsonValue());
        }
        if (name == QStringLiteral("remote_publish_state")) {
            publishes.push_back({params.value(QStringLiteral("p_enabled")).toBool(),
                                 params.value(QStringLiteral("p_state")).toObject(), clock_.nowMs()});
            co_return answer(QJsonValue());
        }
        // A non-empty token is answered as a string, and an empty one as null.
        if (name == QStringLiteral("my_channel"))
            co_return answer(channelToken.isEmpty() ? QJsonValue() : QJsonValue(channelToken));
        if (name == QStringLiteral("remote_create_key")) {
            created.push_back(params);
            // ids count every key ever created, so a revoked key's id is never reused.
            const QString keyId = QStringLiteral("key-%1").arg(created.size());
            keys.append(QJsonObject{{QStringLiteral("id"), keyId},
                                    {QStringLiteral("name"), params.value(QStringLiteral("p_name"))},
                                    {QStringLiteral("key_hint"), params.value(QStringLiteral("p_hint"))},
                                    {QStringLiteral("scope"), params.value(QStringLiteral("p_scope"))},
                                    {QStringLiteral("last_used_at"), QJsonValue()}});
            co_return answer(keyId);
        }
        if (name == QStringLiteral("remote_revoke_key")) {
            // The i-- steps back after each removal so the entry that moved into slot i is also
            // checked.
            for (qsizetype i = 0; i < keys.size(); ++i)
                if (keys.at(i).toObject().value(QStringLiteral("id")).toString() == id)
                    keys.removeAt(i--);
            co_return answer(QJsonValue());
        }
        co_return answer(QJsonValue());
    }

    QCoro::Task<social::BackendResponse> activeKeys() override {
        auto answer = co_await read("keys", keys);
        co_return answer;
    }
    // The limit is ignored, and the whole activity array is answered.
    QCoro::Task<social::BackendResponse> recentCommands(int) override {
        auto answer = co_await read("activity", activity);
        co_return answer;
    }

    QCoro::Task<social::BackendResponse> pendingCommandIds(QString createdAfter, int limit) override {
        const QDateTime after = QDateTime::fromString(createdAfter, Qt::ISODateWithMs);
        QJsonArray ids;
        for (const QString& id : order) {
            const Command& c = commands.at(id);
            // The comparison is strict, so a command created exactly at createdAfter is skipped.
            // Walking `order` means the limit keeps the oldest matches.
            if (c.status == QStringLiteral("pending") && createdAt(c) > after && ids.size() < limit)
                ids.append(QJsonObject{{QStringLiteral("id"), id}});
        }
        // Filled before the wait, and only when the "poll" read is not set to fail.
        if (!failing.contains(QStringLiteral("poll")))
            for (const QJsonValue& row : ids)
                polled << row.toObject().value(QStringLiteral("id")).toString();
        auto answer = co_await read("poll", ids);
        co_return answer;
    }

    QCoro::Task<social::BackendResponse> usage(QString, QString day) override {
        usageDays << day;
        co_await clock_.sleep(latencyMs);
        // Only usageError makes usage fail, with status 404; it is never logged in `calls`.
        if (usageError)
            co_return social::BackendResponse{QJsonValue(), usageError, 404};
        co_return answer(usageRow);
    }

    QCoro::Task<Unwatch> watchCommands(QString, InsertCallback onInsert) override {
        co_await clock_.sleep(latencyMs);
        // One callback slot: a second watch replaces the first, though watchers counts both.
        onInsert_ = std::move(onInsert);
        ++watchers;
        // Any returned Unwatch clears the callback stored at the time it runs.
        co_return [this] {
            onInsert_ = {};
            --watchers;
        };
    }

    QCoro::Task<std::shared_ptr<social::BroadcastChannel>> openBroadcast(QString name) override {
        co_await clock_.sleep(latencyMs);
        auto channel = std::make_shared<Broadcast>();
        channel->name = name;
        broadcasts.push_back(channel);
        co_return std::shared_ptr<social::BroadcastChannel>(channel);
    }

    std::vector<QJsonObject> created; // remote_create_key parameters
    QStringList usageDays;
    QStringList polled; // ids the poll read answered

private:
    // A success with status 200 and no error.
    static social::BackendResponse answer(QJsonValue data) { return {std::move(data), std::nullopt, 200}; }
    // Every injected failure is a 500 whose message is the name followed by " failed".
    static social::BackendResponse failure(const QString& name) {
        social::BackendError error;
        error.message = name + QStringLiteral(" failed");
        error.status = 500;
        return {QJsonValue(), error, 500};
    }
    // Turns virtual milliseconds into a UTC time: a command created 3000 ms ago maps to the
    // scheduler's local time minus 3 s.
    QDateTime createdAt(const Command& c) const {
        return clock_.localDateTime().addMSecs(c.createdMs - clock_.nowMs()).toUTC();
    }

    QCoro::Task<social::BackendResponse> read(const char* name, QJsonArray rows) {
        calls << QString::fromLatin1(name);
        co_await clock_.sleep(latencyMs);
        if (failing.contains(QString::fromLatin1(name)))
            co_return failure(QString::fromLatin1(name));
        co_return answer(rows);
    }

    // The row (as a one-element array, as PostgREST answers a set) or an empty array.
    QJsonValue claim(const QString& id) {
        auto found = commands.find(id);
        // Any state but pending, or an unknown id, gives an empty array, so each command is handed
        // out at most once.
        if (found == commands.end() || found->second.status != QStringLiteral("pending"))
            return QJsonArray();
        // Strictly more than 10000 ms: at exactly 10000 the command can still be claimed, and once
        // it expires it stays expired.
        if (clock_.nowMs() - found->second.createdMs > 10000) {
            found->second.status = QStringLiteral("expired");
            return QJsonArray();
        }
        // Marked running, so only now can remote_finish complete it.
        found->second.status = QStringLiteral("running");
        const Command& c = found->second;
        return QJsonArray{QJsonObject{{QStringLiteral("id"), c.id},
                                      {QStringLiteral("action"), c.action},
                                      {QStringLiteral("args"), c.args},
                                      {QStringLiteral("key_name"), c.keyName}}};
    }

    VirtualScheduler& clock_;
    InsertCallback onInsert_;
};

} // namespace vorpin::test
