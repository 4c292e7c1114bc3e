#pragma once

#include "runtime/Scheduler.h"
#include "sim/SimRigState.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vorpin::sim {

// Wall-clock microseconds, comparable with the page's performance.timeOrigin + now().
inline qint64 wallClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// One simulated rig: it applies the command frames written to it, heats and cools at the
// heater's rates, counts its session down, drains and charges its battery, and answers with
// report frames. It knows nothing about Bluetooth: reports go to a sink while the link has
// them switched on. All time comes from the scheduler, so tests run it on virtual time.
class SimRig {
public:
    static constexpr qint64 TICK_MS = 250;
    static constexpr qint64 STATUS_EVERY_MS = 1000;
    static constexpr qint64 ANSWER_DELAY_MS = 20; // from a frame to the reports it causes
    static constexpr double HEAT_PER_SECOND = 10;
    static constexpr double COOL_PER_SECOND = 3;
    static constexpr double AMBIENT_F = 72;
    static constexpr double DRAIN_PER_HEATING_SECOND = 0.1; // percent
    static constexpr double CHARGE_PER_SECOND = 0.5;        // percent
    static constexpr int CLEANING_TEMP_F = 200;
    static constexpr int MAX_SESSION_SECS = 90;
    static constexpr int QUICK_ADJUST_FIRMWARE_DATE = 261202;

    struct Identity {
        QString type; // "switch2" or "switchgo"
        QString name;
        QString serial;
        QString firmware;
    };
    using ReportSink = std::function<void(const QByteArray& report)>;

    SimRig(Scheduler& scheduler, Identity identity);
    ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    // Link side.
    void setReportSink(ReportSink sink) { sink_ = std::move(sink); }
    // Notifications switched on: the profile reports and the serial, then status every second.
    void startReporting();
    void stopReporting();
    bool isReporting() const { return reporting_; }
    // Sends a status report at once, outside the one-second rhythm.
    void sendStatusNow() { send(reportStatus()); }
    // A command frame written by the central. Logged whatever it holds; applied when well formed.
    void receive(const QByteArray& frame);

    // Inspection.
    const Identity& identity() const { return identity_; }
    const SimRigState& state() const { return state_; }
    int temperatureF() const;
    int battery() const;
    const QList<QByteArray>& frames() const { return frames_; }
    // When each frame arrived, in wall-clock microseconds: what latency benchmarks compare with
    // the page's own clock. Never used for the rig's behaviour.
    const QList<qint64>& frameArrivalsUs() const { return frameArrivalsUs_; }
    void clearFrames() {
        frames_.clear();
        frameArrivalsUs_.clear();
    }
    bool canShowCelsius() const; // firmware new enough for the display unit and quick adjust

    // Controls (the simulator's panel and tests).
    void setBattery(double percent);
    void setCharging(bool charging);
    void setFirmware(QString firmware) { identity_.firmware = std::move(firmware); }
    void setName(const QString& name);
    void setSilent(bool silent) { silent_ = silent; }
    bool isSilent() const { return silent_; }
    SimRigState& mutableState() { return state_; } // for tests that need an exact starting point

private:
    void later(qint64 delayMs, std::function<void()> fn);
    void send(const QByteArray& report);
    QByteArray reportStatus() const;
    void sendSoon(QList<QByteArray> reports);
    void statusSoon();
    void scheduleStatus();
    void tick();
    double targetTemperature() const;

    void apply(const QByteArray& frame);
    void applyTime(const QByteArray& f);
    void applyTemperature(const QByteArray& f);
    void applyMode(const QByteArray& f);
    void applyHoldTime(const QByteArray& f);
    void applySettings(const QByteArray& f);
    void applyCurve(const QByteArray& f);
    void applyCleaning(const QByteArray& f);
    void applyName(const QByteArray& f);
    void startSession();
    void grantExtensions(int count);
    void endSession();
    QList<QByteArray> profileReports() const;

    Scheduler& scheduler_;
    Identity identity_;
    SimRigState state_;
    QByteArray nameBytes_; // 29 bytes, zero padded, as the name frames carry it
    QList<QByteArray> frames_;
    QList<qint64> frameArrivalsUs_;
    ReportSink sink_;
    bool reporting_ = false;
    bool silent_ = false;
    bool statusPending_ = false;
    int heatMs_ = 0;        // time heated since the last whole second of the countdown
    quint64 linkEpoch_ = 0; // reporting sessions; stale status timers see a different one
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The six-digit date in a firmware text ("SW2-261215-A" gives 261215); -1 when it has none.
int firmwareDateOf(const QString& firmware);

} // namespace vorpin::sim
