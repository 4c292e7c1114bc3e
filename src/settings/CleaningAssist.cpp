/*
 * Runs one cleaning cycle through Idle, HeatingUp, CountingDown and Complete. Each step calls
 * enter, which notifies changed_. start asks the rig to begin and then waits for onTemperature to
 * report TARGET_F. The scheduler then calls tick every TICK_MS, and tick counts remaining down
 * from SECONDS and stops the rig at zero. alive_ is a shared flag that lets a suspended start()
 * notice that this object was destroyed while it waited.
 */
#include "settings/CleaningAssist.h"

#include "runtime/Spawn.h"

namespace vorpin::settings {

namespace {
QString phaseName(CleaningAssist::Phase phase) {
    switch (phase) {
    case CleaningAssist::Phase::HeatingUp:
        return QStringLiteral("heating");
    case CleaningAssist::Phase::CountingDown:
        return QStringLiteral("countdown");
    case CleaningAssist::Phase::Complete:
        return QStringLiteral("complete");
    case CleaningAssist::Phase::Idle:
        break;
    }
    return QStringLiteral("idle");
}
} // namespace

CleaningAssist::CleaningAssist(Scheduler& scheduler, Rig rig) : scheduler_(scheduler), rig_(std::move(rig)) {}

CleaningAssist::~CleaningAssist() {
    *alive_ = false;
    stopTimer();
}

QString CleaningAssist::note() {
    return QStringLiteral("Heats the chamber to %1°F for %2s").arg(TARGET_F).arg(SECONDS);
}

QJsonObject CleaningAssist::toJson() const {
    return {{QStringLiteral("phase"), phaseName(phase_)},
            {QStringLiteral("cleaning"), cleaning()},
            {QStringLiteral("remaining"), remaining_ ? QJsonValue(*remaining_) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("canStart"), !cleaning() && rig_.connected()},
            {QStringLiteral("closable"), !cleaning()},
            {QStringLiteral("intro"),
             QStringLiteral("Cleaning assist heats your chamber up to %1°F for %2s.").arg(TARGET_F).arg(SECONDS)},
            {QStringLiteral("waitingText"), QStringLiteral("Heating up… waiting for %1°F").arg(TARGET_F)}};
}

void CleaningAssist::enter(Phase phase, std::optional<int> remaining) {
    phase_ = phase;
    remaining_ = remaining;
    changed_.notify();
}

void CleaningAssist::stopTimer() {
    if (timer_)
        scheduler_.cancel(*timer_);
    timer_.reset();
}

QCoro::Task<bool> CleaningAssist::start() {
    if (cleaning() || !rig_.connected())
        co_return false;
    // The local shared_ptr keeps the flag alive after this object is gone.
    const std::shared_ptr<bool> alive = alive_;
    co_await rig_.startClean();
    if (!*alive)
        co_return false;
    stopTimer();
    enter(Phase::HeatingUp, std::nullopt);
    // The current reading is checked at once, so an already hot chamber starts counting down
    // without waiting for a new reading.
    onTemperature(rig_.temperature());
    co_return true;
}

QCoro::Task<> CleaningAssist::cancel() {
    // The state goes back to Idle before stopClean is awaited, so listeners see the cancel
    // immediately.
    stopTimer();
    enter(Phase::Idle, std::nullopt);
    co_await rig_.stopClean();
}

void CleaningAssist::close() {
    if (cleaning())
        return;
    stopTimer();
    if (phase_ != Phase::Idle)
        enter(Phase::Idle, std::nullopt);
}

void CleaningAssist::onTemperature(int tempF) {
    // Only HeatingUp reacts, so later readings neither restart nor extend a countdown.
    if (phase_ != Phase::HeatingUp || tempF < TARGET_F)
        return;
    enter(Phase::CountingDown, SECONDS);
    timer_ = scheduler_.callAfter(TICK_MS, [this] { tick(); });
}

void CleaningAssist::tick() {
    timer_.reset();
    // When remaining is 2, left becomes 1 and another tick is armed. When remaining is 1, left
    // becomes 0 and the cycle completes.
    const int left = remaining_.value_or(1) - 1;
    if (left > 0) {
        enter(Phase::CountingDown, left);
        timer_ = scheduler_.callAfter(TICK_MS, [this] { tick(); });
        return;
    }
    enter(Phase::Complete, std::nullopt);
    // stopClean's result is discarded. spawn only logs an exception if one escapes.
    spawn(rig_.stopClean().then([](bool) {}), QStringLiteral("stop cleaning"));
}

} // namespace vorpin::settings
