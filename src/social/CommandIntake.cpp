/*
 * Takes remote command ids from two sources, a realtime insert watch and a periodic poll of recent
 * pending rows, and runs them one at a time. take drops duplicates and queues ids; work drains the
 * queue. claimAndRun claims each command through remote_claim, runs the handler and reports
 * through remote_finish. The object must be owned by a shared_ptr before start, because every
 * timer, callback and task holds it through shared_from_this or a weak pointer. stop ends polling,
 * watching and queued work, and may be called more than once.
 */
#include "social/CommandIntake.h"

#include "runtime/Spawn.h"
#include "social/RemoteService.h"

#include <QDateTime>
#include <QJsonArray>

namespace vorpin::social {
namespace {

const QString COMMAND_ID = QStringLiteral("id");
const QString OK = QStringLiteral("ok");
const QString ERROR = QStringLiteral("error");
const QString RESULT = QStringLiteral("result");

// The claim answers one row, a one-element array, or nothing when someone else has it.
std::optional<QJsonObject> claimedRow(const BackendResponse& answer) {
    if (answer.error)
        return std::nullopt;
    QJsonValue row = answer.data;
    if (row.isArray())
        row = row.toArray().isEmpty() ? QJsonValue() : row.toArray().first();
    if (!row.isObject() || commandIdText(row.toObject().value(COMMAND_ID)).isEmpty())
        return std::nullopt;
    return row.toObject();
}

QJsonObject failed(const QString& text) {
    return {{OK, false}, {ERROR, text}};
}

} // namespace

QString commandIdText(const QJsonValue& id) {
    if (id.isString())
        return id.toString();
    if (id.isDouble())
        return QString::number(id.toDouble(), 'g', 17);
    return {};
}

CommandIntake::CommandIntake(RemoteBackend& backend, Scheduler& scheduler, QString userId, Handler handler)
    : backend_(backend), scheduler_(scheduler), userId_(std::move(userId)), handler_(std::move(handler)) {}

QCoro::Task<> CommandIntake::start() {
    auto self = shared_from_this();
    // Polling starts before the watch is awaited, so commands arrive even while the subscription
    // is being made.
    schedulePoll();
    std::weak_ptr<CommandIntake> weak = self;
    RemoteBackend::InsertCallback onInsert = [weak](const QJsonObject& row) {
        if (auto intake = weak.lock())
            intake->take(commandIdText(row.value(COMMAND_ID)));
    };
    auto unwatch = co_await backend_.watchCommands(userId_, std::move(onInsert));
    if (stopped_) { // stopped while the subscription was being made
        if (unwatch)
            unwatch();
        co_return;
    }
    unwatch_ = std::move(unwatch);
}

void CommandIntake::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    queue_.clear();
    if (pollTimer_)
        scheduler_.cancel(*pollTimer_);
    pollTimer_.reset();
    if (unwatch_)
        std::exchange(unwatch_, {})();
}

void CommandIntake::schedulePoll() {
    std::weak_ptr<CommandIntake> weak = shared_from_this();
    pollTimer_ = scheduler_.callAfter(RemoteService::POLL_EVERY_MS, [weak] {
        auto intake = weak.lock();
        if (!intake)
            return;
        // The timer has fired, so its handle is dropped and stop will not try to cancel it.
        intake->pollTimer_.reset();
        if (intake->stopped_)
            return;
        spawn(intake->pollOnce(), QStringLiteral("remote poll"));
        // Re-armed without waiting for the poll, so a new poll starts every POLL_EVERY_MS even
        // when one is slow.
        intake->schedulePoll();
    });
}

QCoro::Task<> CommandIntake::pollOnce() {
    auto self = shared_from_this();
    // Looks back POLL_WINDOW_MS from the scheduler's clock, formatted as an ISO timestamp with
    // milliseconds.
    const QString since = scheduler_.utcDateTime().addMSecs(-RemoteService::POLL_WINDOW_MS).toString(Qt::ISODateWithMs);
    const BackendResponse rows = co_await backend_.pendingCommandIds(since, RemoteService::POLL_LIMIT);
    if (!rows.ok() || !rows.data.isArray())
        co_return; // a failed read counts as no rows
    for (const QJsonValue& row : rows.data.toArray())
        take(commandIdText(row.toObject().value(COMMAND_ID)));
}

void CommandIntake::take(const QString& id) {
    if (stopped_ || id.isEmpty() || seen_.contains(id))
        return;
    seen_.insert(id);
    // Past the limit the whole set is cleared, so an old id may be queued again; its claim then
    // finds nothing if the command was already taken.
    if (seen_.size() > RemoteService::SEEN_LIMIT)
        seen_.clear();
    queue_.push_back(id);
    // working_ keeps to a single worker: ids taken while it runs join the queue it is already
    // draining.
    if (!working_)
        spawn(work(), QStringLiteral("remote command"));
}

QCoro::Task<> CommandIntake::work() {
    auto self = shared_from_this();
    working_ = true;
    while (!stopped_ && !queue_.empty()) {
        const QString id = queue_.front();
        queue_.pop_front();
        co_await claimAndRun(id);
    }
    working_ = false;
}

QCoro::Task<> CommandIntake::claimAndRun(QString id) {
    // Arguments are named first: g++ 12 destroys temporaries of a co_await expression twice.
    const QString procedure = QStringLiteral("remote_claim");
    const QJsonObject claim{{QStringLiteral("p_id"), id}};
    const BackendResponse claimed = co_await backend_.rpc(procedure, claim);
    const auto row = claimedRow(claimed);
    if (!row)
        co_return; // another listener took it, or it is no longer pending
    // Claimed just as the switch went off: it is reported, never run.
    const QJsonValue rowId = row->value(COMMAND_ID);
    if (stopped_) {
        const QJsonObject turnedOff = failed(QStringLiteral("Remote control was turned off in the app."));
        co_await finish(rowId, turnedOff);
        co_return;
    }
    QJsonObject outcome;
    try {
        outcome = co_await handler_(*row);
    } catch (const std::exception& error) {
        outcome = failed(QString::fromUtf8(error.what()));
    }
    co_await finish(rowId, outcome);
}

// A failed report is left to the backend, which expires the command.
QCoro::Task<> CommandIntake::finish(QJsonValue id, QJsonObject outcome) {
    const bool ok = outcome.value(OK).toBool();
    const QJsonValue result = outcome.value(RESULT);
    const QJsonObject params{
        {QStringLiteral("p_id"), id},
        {QStringLiteral("p_ok"), ok},
        {QStringLiteral("p_result"), ok && !result.isUndefined() ? result : QJsonValue()},
        {QStringLiteral("p_error"), ok ? QJsonValue() : QJsonValue(outcome.value(ERROR).toString())}};
    const QString procedure = QStringLiteral("remote_finish");
    co_await backend_.rpc(procedure, params);
}

} // namespace vorpin::social
