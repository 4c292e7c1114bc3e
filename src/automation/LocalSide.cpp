/*
 * Connects the runner to a local host. start gives the host the stored token and a command
 * handler, publishes the current snapshot at once, then keeps scheduling the next publish from
 * inside each timer callback. Each forwarded command runs as a spawned task through the wrapper
 * and always ends in commandResult with the same id. stop removes the handler, cancels the pending
 * timer and publishes an off state with an empty object.
 */
#include "automation/LocalSide.h"

#include "automation/LocalHost.h"
#include "automation/LocalToken.h"
#include "runtime/Spawn.h"

namespace vorpin::automation {

LocalSide::LocalSide(LocalHost& host, KeyValueStore& store, Scheduler& scheduler, SnapshotSource snapshot)
    : host_(host), store_(store), scheduler_(scheduler), snapshot_(std::move(snapshot)) {}

LocalSide::~LocalSide() {
    if (active_)
        stop();
}

void LocalSide::start(CommandWrapper wrapper) {
    if (active_)
        return;
    active_ = true;
    wrapper_ = std::move(wrapper);
    host_.configure(getLocalToken(store_));
    host_.setCommandHandler([this](const QString& id, const QString& action, const QJsonValue& args) {
        spawn(answer(id, action, args), QStringLiteral("local command"));
    });
    publishNow();
    schedulePublish();
}

void LocalSide::stop() {
    if (!active_)
        return;
    active_ = false;
    // The handler captures this, so it is withdrawn first so the host stops forwarding commands
    // into a stopped side.
    host_.setCommandHandler({});
    if (timer_)
        scheduler_.cancel(*timer_);
    timer_.reset();
    publishLocalState(false, {});
}

void LocalSide::publishNow() {
    if (active_)
        publishLocalState(true, snapshot_());
}

void LocalSide::publishLocalState(bool enabled, const QJsonObject& state) {
    host_.publishState(enabled, state, scheduler_.utcTimestamp());
}

// Always re-published, changed or not: readers take a state older than 10 s as offline.
void LocalSide::schedulePublish() {
    timer_ = scheduler_.callAfter(PUBLISH_EVERY_MS, [this] {
        // Cleared before rearming, so that stop never cancels a timer that has already fired.
        timer_.reset();
        publishNow();
        schedulePublish();
    });
}

QCoro::Task<> LocalSide::answer(QString id, QString action, QJsonValue args) {
    // A missing or null args value reaches the wrapper as an empty object.
    const QJsonValue given = args.isNull() || args.isUndefined() ? QJsonValue(QJsonObject{}) : args;
    const QString source = QStringLiteral("Local");
    QJsonObject outcome;
    try {
        outcome = co_await wrapper_(action, given, source);
    } catch (const std::exception& error) {
        outcome = {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
    host_.commandResult(id, outcome);
}

} // namespace vorpin::automation
