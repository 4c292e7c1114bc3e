#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace vorpin::automation {

// The runner's command wrapper as a side calls it: action, args, source name -> CommandOutcome.
using CommandWrapper = std::function<QCoro::Task<QJsonObject>(QString action, QJsonValue args, QString source)>;

// One way commands come in (the local server, the cloud queue), started and stopped by the
// runner as its switch and Social allow.
class RunnerSide {
public:
    virtual ~RunnerSide() = default;
    virtual void start(CommandWrapper wrapper) = 0;
    // Ends the side; it publishes that it is off.
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // Publishes the rig state at once (after each command that succeeded).
    virtual void publishNow() = 0;
};

} // namespace vorpin::automation
