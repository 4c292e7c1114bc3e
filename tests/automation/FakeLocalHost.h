/*
 * Implements automation::LocalHost by keeping each call's arguments in public fields for tests to
 * inspect. configure keeps the token, publishes and command results are appended in call order,
 * the command handler is stored for a test to invoke, and callCount returns whatever the test puts
 * in calls.
 */
#pragma once

#include "automation/LocalHost.h"

#include <QJsonObject>

#include <vector>

namespace vorpin::test {

// Records what the runner tells the server.
class FakeLocalHost final : public automation::LocalHost {
public:
    struct Publish {
        bool enabled;
        QJsonValue state;
        QString updatedAt;
    };
    QString token;
    std::vector<Publish> publishes;
    std::vector<std::pair<QString, QJsonObject>> results;
    CommandHandler handler;

    void configure(const QString& t) override { token = t; }
    void publishState(bool enabled, const QJsonValue& state, const QString& updatedAt) override {
        publishes.push_back({enabled, state, updatedAt});
    }
    void commandResult(const QString& id, const QJsonObject& result) override { results.emplace_back(id, result); }
    void setCommandHandler(CommandHandler h) override { handler = std::move(h); }
    quint64 calls = 0;
    quint64 callCount() const override { return calls; }
};

} // namespace vorpin::test
