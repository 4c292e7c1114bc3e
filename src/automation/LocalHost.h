#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace vorpin::automation {

// What the local control server offers the automation runner: the token it checks, the state
// it serves to readers, and the commands it forwards (one handler at a time, called on the
// thread that owns the server) with the way back for their answers.
class LocalHost {
public:
    using CommandHandler = std::function<void(const QString& id, const QString& action, const QJsonValue& args)>;

    virtual ~LocalHost() = default;

    // Replaces the token; an empty one refuses every command.
    virtual void configure(const QString& token) = 0;
    // What GET /state serves from now on; a null state stores none.
    virtual void publishState(bool enabled, const QJsonValue& state, const QString& updatedAt) = 0;
    // Hands the answer to the request waiting for id; an id nobody waits for is ignored.
    virtual void commandResult(const QString& id, const QJsonObject& result) = 0;
    // Starts (or, with an empty handler, ends) the delivery of forwarded commands.
    virtual void setCommandHandler(CommandHandler handler) = 0;
    // GET /state and POST /command requests so far.
    virtual quint64 callCount() const = 0;
};

} // namespace vorpin::automation
