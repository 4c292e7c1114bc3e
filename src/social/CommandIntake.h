#pragma once

#include "runtime/Scheduler.h"
#include "social/RemoteBackend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vorpin::social {

// Takes one user's queued commands: each new row announced by the row-change subscription at
// once, and every 2500 ms the pending rows of the last 6 s (for rows the subscription missed).
// Each id is claimed at most once here (the backend hands a command to one claimer only), and
// commands run one at a time in the order they were seen, so that a burst reaches the rig in
// the order it was sent. Owned through shared pointers: a claim still running when it stops
// keeps it alive.
class CommandIntake : public std::enable_shared_from_this<CommandIntake> {
public:
    using Handler = std::function<QCoro::Task<QJsonObject>(QJsonObject command)>;

    CommandIntake(RemoteBackend& backend, Scheduler& scheduler, QString userId, Handler handler);

    // Arms the poll and subscribes.
    QCoro::Task<> start();
    // Nothing new is claimed afterwards; the poll and the subscription end.
    void stop();

    // Queues the id for claim-and-run unless it was seen already.
    void take(const QString& id);

private:
    QCoro::Task<> work();
    QCoro::Task<> claimAndRun(QString id);
    void schedulePoll();
    QCoro::Task<> pollOnce();
    QCoro::Task<> finish(QJsonValue id, QJsonObject outcome);

    RemoteBackend& backend_;
    Scheduler& scheduler_;
    QString userId_;
    Handler handler_;
    QSet<QString> seen_;
    bool stopped_ = false;
    bool working_ = false;
    std::deque<QString> queue_;
    std::optional<Scheduler::TimerId> pollTimer_;
    RemoteBackend::Unwatch unwatch_;
};

// A command id as text, whether the backend sent it as text or as a number; "" otherwise.
QString commandIdText(const QJsonValue& id);

} // namespace vorpin::social
