#pragma once

#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace vorpin::settings {

// The cleaning assist: the rig heats its chamber in cleaning mode; once the reported temperature
// first reaches 200 °F a 30-second countdown runs, and at 0 the rig is told to stop.
class CleaningAssist {
public:
    static constexpr int TARGET_F = 200;
    static constexpr int SECONDS = 30;
    static constexpr qint64 TICK_MS = 1000;

    enum class Phase { Idle, HeatingUp, CountingDown, Complete };

    struct Rig {
        std::function<QCoro::Task<bool>()> startClean;
        std::function<QCoro::Task<bool>()> stopClean;
        std::function<bool()> connected;
        std::function<int()> temperature; // °F, as last reported
    };

    CleaningAssist(Scheduler& scheduler, Rig rig);
    ~CleaningAssist();
    CleaningAssist(const CleaningAssist&) = delete;
    CleaningAssist& operator=(const CleaningAssist&) = delete;

    // "Start": refused (false) while no rig is connected or while cleaning already runs.
    QCoro::Task<bool> start();
    // "Cancel": tells the rig to stop and returns to idle.
    QCoro::Task<> cancel();
    // The dialog closed; only possible while not cleaning.
    void close();
    // Every temperature the rig reports passes here.
    void onTemperature(int tempF);
    // The connection changed: the Start button follows it.
    void onConnection() { changed_.notify(); }

    Phase phase() const { return phase_; }
    bool cleaning() const { return phase_ == Phase::HeatingUp || phase_ == Phase::CountingDown; }
    std::optional<int> remaining() const { return remaining_; }
    // {phase, cleaning, remaining, canStart, closable, intro, waitingText}: the texts carry the
    // numbers above.
    QJsonObject toJson() const;
    // "Heats the chamber to 200°F for 30s": the settings sheet's note.
    static QString note();
    void addChangeObserver(std::function<void()> observer) { changed_.add(std::move(observer)); }

private:
    void enter(Phase phase, std::optional<int> remaining);
    void tick();
    void stopTimer();

    Scheduler& scheduler_;
    Rig rig_;
    Phase phase_ = Phase::Idle;
    std::optional<int> remaining_;
    std::optional<Scheduler::TimerId> timer_;
    Observers<> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorpin::settings
