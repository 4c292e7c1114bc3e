#pragma once

#include "runtime/VirtualScheduler.h"
#include "social/FriendsBackend.h"

#include <QHash>
#include <QJsonArray>
#include <QList>

#include <functional>

namespace vorpin::test {

// The friends, names and boards procedures on virtual time: each answer is what `answer`
// (or the fixed `answers` entry) gives for the procedure and its parameters; a failure can be
// set by procedure name. Each call takes `latencyMs` (or its own entry in `latencies`) and is
// logged with its parameters.
class FakeFriendsBackend final : public social::FriendsBackend {
public:
    struct Call {
        QString procedure;
        QJsonObject params;
    };

    explicit FakeFriendsBackend(VirtualScheduler& clock) : clock_(clock) {}

    QCoro::Task<social::Answer<QJsonValue>> call(QString procedure, QJsonObject params) override {
        calls << Call{procedure, params};
        co_await clock_.sleep(latencies.value(procedure, latencyMs));
        if (failures.contains(procedure))
            co_return social::Answer<QJsonValue>::fail(failures.value(procedure));
        if (answer)
            co_return social::Answer<QJsonValue>::ok(answer(procedure, params));
        co_return social::Answer<QJsonValue>::ok(answers.value(procedure));
    }

    QCoro::Task<social::Answer<QJsonValue>> readProfileNames(QString deviceId) override {
        const QJsonObject params{{QStringLiteral("device_id"), deviceId}};
        const QString procedure = QStringLiteral("device_profile_names");
        auto answer = co_await call(procedure, params);
        co_return answer;
    }

    static social::BackendError error(const char* message, const char* code = "") {
        social::BackendError e;
        e.message = QString::fromUtf8(message);
        e.code = QString::fromLatin1(code);
        return e;
    }

    QList<Call> callsTo(const QString& procedure) const {
        QList<Call> out;
        for (const Call& c : calls)
            if (c.procedure == procedure)
                out << c;
        return out;
    }

    std::function<QJsonValue(const QString&, const QJsonObject&)> answer;
    QHash<QString, QJsonValue> answers;
    QHash<QString, social::BackendError> failures;
    QHash<QString, qint64> latencies;
    QList<Call> calls;
    qint64 latencyMs = 100;

private:
    VirtualScheduler& clock_;
};

} // namespace vorpin::test
