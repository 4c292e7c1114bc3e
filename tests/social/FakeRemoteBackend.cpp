// The fake's calls, compiled once rather than in every test that includes it.
#include "FakeRemoteBackend.h"

namespace vorpin::test {

// Answers whatever userId currently holds, nullopt when a test cleared it, after a zero-length
// wait on the scheduler.
QCoro::Task<std::optional<QString>> FakeRemoteBackend::sessionUserId() {
    co_await clock_.sleep(0);
    co_return userId;
}

QCoro::Task<social::BackendResponse> FakeRemoteBackend::rpc(QString name, QJsonObject params) {
    const QString id = params.value(QStringLiteral("p_id")).toString();
    // Claims are logged with their command id appended, e.g. "remote_claim:c1", so claimsOf can
    // count claims per command. Other procedures are logged by bare name.
    calls << (name == QStringLiteral("remote_claim") ? QString(name + u':' + id) : name);
    co_await clock_.sleep(latencyMs);
    // The failure check follows the log and the latency, so a failing procedure still appears in
    // calls and costs latencyMs.
    if (failing.contains(name))
        co_return failure(name);
    if (name == QStringLiteral("remote_claim"))
        co_return answer(claim(id));
    if (name == QStringLiteral("remote_finish")) {
        auto found = commands.find(id);
        // Only a running command, that is, a claimed one, is finished. Finishing a pending,
        // expired or finished one changes nothing but still answers success.
        if (found != commands.end() && found->second.status == QStringLiteral("running")) {
            found->second.status =
                params.value(QStringLiteral("p_ok")).toBool() ? QStringLiteral("done") : QStringLiteral("failed");
            found->second.finish = params;
        }
        co_return answer(QJsonValue());
    }
    if (name == QStringLiteral("remote_publish_state")) {
        // Each publish is stamped with the virtual time it arrived, so tests can check how
        // publishes are spaced.
        publishes.push_back({params.value(QStringLiteral("p_enabled")).toBool(),
                             params.value(QStringLiteral("p_state")).toObject(), clock_.nowMs()});
        co_return answer(QJsonValue());
    }
    if (name == QStringLiteral("my_channel"))
        co_return answer(channelToken.isEmpty() ? QJsonValue() : QJsonValue(channelToken));
    if (name == QStringLiteral("remote_create_key")) {
        created.push_back(params);
        // Key ids count the created keys: the third creation gives "key-3" even if earlier keys
        // were revoked.
        const QString keyId = QStringLiteral("key-%1").arg(created.size());
        keys.append(QJsonObject{{QStringLiteral("id"), keyId},
                                {QStringLiteral("name"), params.value(QStringLiteral("p_name"))},
                                {QStringLiteral("key_hint"), params.value(QStringLiteral("p_hint"))},
                                {QStringLiteral("scope"), params.value(QStringLiteral("p_scope"))},
                                {QStringLiteral("last_used_at"), QJsonValue()}});
        co_return answer(keyId);
    }
    if (name == QStringLiteral("remote_revoke_key")) {
        // The i-- makes the loop look again at the slot the next entry moved into, so every key
        // with a matching id is removed.
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys.at(i).toObject().value(QStringLiteral("id")).toString() == id)
                keys.removeAt(i--);
        co_return answer(QJsonValue());
    }
    co_return answer(QJsonValue());
}

QCoro::Task<social::BackendResponse> FakeRemoteBackend::activeKeys() {
    auto answer = co_await read("keys", keys);
    co_return answer;
}

// The limit argument is ignored, and the whole activity array is answered.
QCoro::Task<social::BackendResponse> FakeRemoteBackend::recentCommands(int) {
    auto answer = co_await read("activity", activity);
    co_return answer;
}

QCoro::Task<social::BackendResponse> FakeRemoteBackend::pendingCommandIds(QString createdAfter, int limit) {
    const QDateTime after = QDateTime::fromString(createdAfter, Qt::ISODateWithMs);
    QJsonArray ids;
    for (const QString& id : order) {
        const Command& c = commands.at(id);
        // Takes ids that are still pending and created strictly after createdAfter. Once `limit`
        // ids are collected, later matches are skipped, so the oldest come first.
        if (c.status == QStringLiteral("pending") && createdAt(c) > after && ids.size() < limit)
            ids.append(QJsonObject{{QStringLiteral("id"), id}});
    }
    // `polled` is filled before the latency and only when the "poll" read is not set to fail.
    if (!failing.contains(QStringLiteral("poll")))
        for (const QJsonValue& row : ids)
            polled << row.toObject().value(QStringLiteral("id")).toString();
    auto answer = co_await read("poll", ids);
    co_return answer;
}

QCoro::Task<social::BackendResponse> FakeRemoteBackend::usage(QString, QString day) {
    // Recorded before the latency, and even when usageError makes the call fail.
    usageDays << day;
    co_await clock_.sleep(latencyMs);
    // Not in `calls` and not affected by `failing`; only usageError makes it fail, with status
    // 404.
    if (usageError)
        co_return social::BackendResponse{QJsonValue(), usageError, 404};
    co_return answer(usageRow);
}

QCoro::Task<FakeRemoteBackend::Unwatch> FakeRemoteBackend::watchCommands(QString, InsertCallback onInsert) {
    co_await clock_.sleep(latencyMs);
    onInsert_ = std::move(onInsert);
    ++watchers;
    // The returned closure clears whichever callback is stored when it runs and lowers watchers by
    // one.
    co_return [this] {
        onInsert_ = {};
        --watchers;
    };
}

QCoro::Task<std::shared_ptr<social::BroadcastChannel>> FakeRemoteBackend::openBroadcast(QString name) {
    co_await clock_.sleep(latencyMs);
    auto channel = std::make_shared<Broadcast>();
    channel->name = name;
    // Kept in broadcasts so a test can inspect sent and closed after the caller drops its pointer.
    broadcasts.push_back(channel);
    co_return std::shared_ptr<social::BroadcastChannel>(channel);
}

// Shared by the list reads: it logs the name, waits latencyMs, and then fails if the name is in
// `failing` or otherwise answers the rows.
QCoro::Task<social::BackendResponse> FakeRemoteBackend::read(const char* name, QJsonArray rows) {
    calls << QString::fromLatin1(name);
    co_await clock_.sleep(latencyMs);
    if (failing.contains(QString::fromLatin1(name)))
        co_return failure(QString::fromLatin1(name));
    co_return answer(rows);
}
} // namespace vorpin::test
