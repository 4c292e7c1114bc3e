#pragma once

#include "automation/CommandExecutor.h"
#include "automation/CommandRefusal.h"
#include "rig/RigFixture.h"
#include "support/TaskProbe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <variant>

namespace vorpin::test {

// A command's outcome as tests compare it: the refusal text, or the snapshot.
struct Executed {
    std::optional<QString> refusal;
    QJsonObject snapshot;
};

inline QCoro::Task<Executed> attempt(QString action, QJsonValue args, const automation::AutomationContext& context) {
    Executed outcome;
    try {
        outcome.snapshot = co_await automation::executeCommand(action, args, context);
    } catch (const automation::CommandRefusal& refusal) {
        outcome.refusal = refusal.text();
    }
    co_return outcome;
}

inline QJsonValue json(const char* text) {
    if (!*text)
        return QJsonValue();
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// The executor over a real controller on the virtual clock, with the interface's settings as
// plain fields a test sets.
class AutomationTest : public RigTest {
protected:
    bool stealth = false;
    bool cleaning = false;
    QMap<int, int> holdDurations;
    std::optional<QStringList> profileNames;
    std::vector<std::pair<int, int>> holdUpdates;
    std::vector<bool> stealthWrites;

    automation::AutomationContext context{
        .rig = facade,
        .stealth = [this] { return stealth; },
        .cleaning = [this] { return cleaning; },
        .holdDurations = [this] { return holdDurations; },
        .profileNames = [this] { return profileNames; },
        .updateHoldDuration =
            [this](int profile, int seconds) {
                holdUpdates.emplace_back(profile, seconds);
                holdDurations[profile] = seconds;
            },
        .setStealth = [this](bool enabled) { stealthWrites.push_back(enabled); },
    };

    // Runs a command to its end on the virtual clock.
    Executed run(const QString& action, const QJsonValue& args) {
        TaskProbe<Executed> probe(attempt(action, args, context));
        clock.advance(10000);
        EXPECT_TRUE(probe.done()) << action.toStdString();
        return probe.done() ? probe.value() : Executed{QStringLiteral("(did not finish)"), {}};
    }
};

} // namespace vorpin::test
