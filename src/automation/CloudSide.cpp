/*
 * Publishes the rig state to the remote service, broadcasts it on the user's channel and takes
 * that user's queued commands through the runner's wrapper. start() spawns startSteps under a new
 * run number, and every step re-checks that run and the shared alive_ flag after each await, so a
 * stop, a restart or destruction in between leaves the object alone. A one-second timer publishes
 * when the change key differs or 20 s have passed. Publishes go out one at a time through
 * drainPublishes, with waiting_ holding only the newest.
 */
#include "automation/CloudSide.h"

#include "runtime/Spawn.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace vorpin::automation {
namespace {

// Halves go up: 421 gives 422, 420 stays.
double evenTemperature(const QJsonValue& temperature) {
    // A temperature that is not a number counts as 0.
    const double value = temperature.isDouble() ? temperature.toDouble() : 0.0;
    // 419 gives 2 * floor(209.5 + 0.5) = 420, so everything from 419 up to just below 421
    // publishes as 420.
    return 2.0 * std::floor(value / 2.0 + 0.5);
}

} // namespace

QString publishChangeKey(const RigStateSnapshot& s) {
    // A compact JSON array in fixed order, so two snapshots give equal strings only when all these
    // fields agree.
    const QJsonArray key{s.value("connected"),   s.value("heating"),    evenTemperature(s.value("temperature")),
                         s.value("target_temp"), s.value("profile"),    s.value("mode"),
                         s.value("light_mode"),  s.value("brightness"), s.value("haptic"),
                         s.value("auto_off"),    s.value("stealth")};
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

CloudSide::CloudSide(social::RemoteService& remote, Scheduler& scheduler, SnapshotSource snapshot)
    : remote_(remote), scheduler_(scheduler), snapshot_(std::move(snapshot)) {}

CloudSide::~CloudSide() {
    // Stopping here queues the disabled state; clearing the shared flag then makes in-flight
    // coroutines return without touching this object.
    if (active_)
        stop();
    *alive_ = false;
}

void CloudSide::start(CommandWrapper wrapper) {
    if (active_)
        return;
    active_ = true;
    wrapper_ = std::move(wrapper);
    // The periodic comparison starts fresh for the new run.
    lastKey_.reset();
    spawn(startSteps(++run_), QStringLiteral("remote control didn't start"));
}

// Each step is skipped once this run has been stopped meanwhile.
QCoro::Task<> CloudSide::startSteps(std::uint64_t run) {
    const auto alive = alive_;
    std::optional<QString> userId;
    try {
        // Without a session the failure is logged and the steps go on with no user id.
        userId = co_await remote_.sessionUserId();
    } catch (const std::exception& error) {
        qWarning().noquote() << "remote control didn't start:" << error.what();
    }
    if (!*alive || !current(run))
        co_return;
    co_await openChannel(run);
    if (!*alive || !current(run))
        co_return;
    // The first publish is forced; the timer then takes over.
    publish(true);
    schedulePublish();
    if (!userId) // no session: state is still published, no command is taken
        co_return;
    social::RemoteService::Handler handler = [this](QJsonObject command) { return runCommand(std::move(command)); };
    auto stopListening = co_await remote_.listen(*userId, std::move(handler));
    // A listener obtained for a run that ended meanwhile is stopped at once, so no handler stays
    // registered.
    if (!*alive || !current(run)) {
        stopListening();
        co_return;
    }
    stopListening_ = std::move(stopListening);
}

QCoro::Task<> CloudSide::openChannel(std::uint64_t run) {
    const auto alive = alive_;
    std::shared_ptr<social::BroadcastChannel> channel;
    try {
        const QString token = co_await remote_.myChannel();
        const QString name = QStringLiteral("rig:") + token;
        // No token, no channel; a token "abc" would open "rig:abc".
        if (!token.isEmpty())
            channel = co_await remote_.openBroadcast(name);
    } catch (const std::exception& error) {
        qWarning().noquote() << "broadcast channel didn't start:" << error.what();
    }
    if (!*alive || !current(run)) {
        // A channel opened for an outdated run is closed instead of kept.
        if (channel)
            channel->close();
        co_return;
    }
    channel_ = std::move(channel);
}

QCoro::Task<QJsonObject> CloudSide::runCommand(QJsonObject command) {
    // Named first and awaited on its own line: g++ 12 destroys temporaries of a co_await
    // expression twice and leaks a frame awaited in a return expression.
    const QJsonValue keyName = command.value(QStringLiteral("key_name"));
    const QString action = command.value(QStringLiteral("action")).toString();
    const QJsonValue args = command.value(QStringLiteral("args"));
    const QString source = keyName.isString() ? keyName.toString() : QString();
    QJsonObject outcome = co_await wrapper_(action, args, source);
    co_return outcome;
}

void CloudSide::stop() {
    if (!active_)
        return;
    active_ = false;
    // Pending start steps of this run see the new number at their next check and stop.
    ++run_;
    if (stopListening_)
        std::exchange(stopListening_, {})();
    if (channel_)
        std::exchange(channel_, nullptr)->close();
    if (timer_)
        scheduler_.cancel(*timer_);
    timer_.reset();
    // Queued last so the backend ends on the disabled state.
    send({false, QJsonObject()});
}

void CloudSide::publishNow() {
    if (active_)
        publish(true);
}

void CloudSide::schedulePublish() {
    timer_ = scheduler_.callAfter(PUBLISH_EVERY_MS, [this] {
        // Each tick drops its id and schedules the next, so timer_ always names the one pending
        // call.
        timer_.reset();
        publish(false);
        schedulePublish();
    });
}

void CloudSide::publish(bool forced) {
    const RigStateSnapshot snapshot = snapshot_();
    const QString key = publishChangeKey(snapshot);
    const qint64 now = scheduler_.nowMs();
    // E.g. an unchanged key 5 s after the last publish is skipped; at 20 s it goes out anyway.
    if (!forced && key == lastKey_ && now - lastPublishMs_ < KEEP_ALIVE_MS)
        return;
    lastKey_ = key;
    lastPublishMs_ = now;
    send({true, snapshot});
    if (channel_)
        channel_->send(QStringLiteral("state"), {{QStringLiteral("online"), true},
                                                 {QStringLiteral("state"), snapshot},
                                                 {QStringLiteral("updated_at"), scheduler_.utcTimestamp()}});
}

void CloudSide::send(Publish publish) {
    // A newer publish replaces one still waiting, so only the latest is sent after the one in
    // flight.
    waiting_ = std::move(publish);
    // At most one drain loop runs at a time.
    if (!sending_)
        spawn(drainPublishes(), QStringLiteral("remote publish"));
}

// Failures are ignored: the next tick publishes again.
QCoro::Task<> CloudSide::drainPublishes() {
    const auto alive = alive_;
    sending_ = true;
    // Picks up publishes queued while the previous one was being awaited.
    while (*alive && waiting_) {
        const Publish next = std::move(*waiting_);
        waiting_.reset();
        try {
            co_await remote_.publishState(next.enabled, next.state);
        } catch (const std::exception&) {
        }
    }
    // Once the object is gone, its member is not written.
    if (*alive)
        sending_ = false;
}

} // namespace vorpin::automation
