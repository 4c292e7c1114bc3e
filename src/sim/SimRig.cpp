/*
 * Runs one simulated rig on the scheduler. A self-rescheduling tick moves the temperature toward
 * the current profile's target, drains or charges the battery and counts the session down.
 * Meanwhile receive checks each command frame and dispatches it to an apply method, which updates
 * the state and queues answering reports. Every timer goes through later, which drops callbacks
 * once the rig is destroyed. Reports leave through send only while reporting is on and the rig is
 * not silent. startReporting sends the profile burst and starts a one-second status chain, which a
 * later stop or restart cuts off through the link epoch.
 */
#include "sim/SimRig.h"

#include "sim/SimReports.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorpin::sim {
namespace {

constexpr int ON = 170;
constexpr int NAME_LENGTH = 29;
constexpr int NAME_FIRST_PART = 17;
constexpr std::array<int, 6> MODES{161, 177, 193, 209, 225, 241};
constexpr int STEADY = 161, ASCENT = 177, DESCENT = 193, VALLEY = 209, HILL = 225, CUSTOM = 241;

// None of these check bounds; callers rely on wellFormed having matched the frame to its expected
// length first.
int u8(const QByteArray& f, qsizetype i) {
    return static_cast<unsigned char>(f[i]);
}
int u16(const QByteArray& f, qsizetype i) {
    return (u8(f, i) << 8) | u8(f, i + 1);
}
int s8(const QByteArray& f, qsizetype i) {
    return static_cast<signed char>(f[i]);
}

// Total length of each command frame the rig understands.
int expectedLength(int opcode) {
    switch (opcode) {
    case 0xB1:
        return 9;
    case 0xB3:
        return 8;
    case 0xB5:
        return 5;
    case 0xB7:
        return 6;
    case 0xB9:
        return 20;
    case 0xBA:
    case 0xBB:
        return 19;
    case 0xC6:
        return 4;
    case 0xD1:
        return 20;
    case 0xD2:
        return 15;
    default:
        return -1;
    }
}

// A frame passes only when its second byte equals its size, its first and last bytes match, and
// that size is the one listed for its opcode: B5 05 p mode B5 is a valid mode frame.
bool wellFormed(const QByteArray& f) {
    return f.size() >= 3 && u8(f, 1) == f.size() && u8(f, 0) == u8(f, f.size() - 1) &&
           expectedLength(u8(f, 0)) == f.size();
}

// Profile 5 starts as a custom curve with five points and its sixth slot empty.
std::array<SimProfile, 5> defaultProfiles() {
    std::array<SimProfile, 5> p{};
    p[0] = {480, STEADY, 30, {}};
    p[1] = {500, ASCENT, 40, {}};
    p[2] = {530, DESCENT, 35, {}};
    p[3] = {560, VALLEY, 45, {}};
    p[4] = {510, CUSTOM, 45, {}};
    p[4].curve = {SimCurvePoint{450, 0},  SimCurvePoint{490, 10}, SimCurvePoint{520, 20},
                  SimCurvePoint{540, 30}, SimCurvePoint{520, 40}, std::nullopt};
    return p;
}

// The curve's temperature at second t: straight lines between points, flat outside them.
double curveAt(const SimCurve& curve, double t, double fallback) {
    std::vector<SimCurvePoint> points;
    for (const auto& slot : curve)
        if (slot)
            points.push_back(*slot);
    if (points.empty())
        return fallback;
    // Stable, so points with equal times keep their slot order.
    std::stable_sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.timeSecs < b.timeSecs; });
    if (t <= points.front().timeSecs)
        return points.front().tempF;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const SimCurvePoint& a = points[i - 1];
        const SimCurvePoint& b = points[i];
        if (t <= b.timeSecs) {
            // At least one second, so two points at the same time do not divide by zero. With the
            // default curve, t = 15 lies between (10 s, 490) and (20 s, 520) and gives 505.
            const double span = std::max(1, b.timeSecs - a.timeSecs);
            return a.tempF + (b.tempF - a.tempF) * (t - a.timeSecs) / span;
        }
    }
    return points.back().tempF;
}

} // namespace

int firmwareDateOf(const QString& firmware) {
    // Only the start of the second dash-separated piece counts; digits anywhere else are ignored.
    const QStringList pieces = firmware.split(u'-');
    if (pieces.size() < 2)
        return -1;
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}"));
    const auto match = sixDigits.match(pieces[1]);
    return match.hasMatch() ? match.captured(0).toInt() : -1;
}

SimRig::SimRig(Scheduler& scheduler, Identity identity)
    : scheduler_(scheduler), identity_(std::move(identity)), nameBytes_(NAME_LENGTH, '\0') {
    state_.profiles = defaultProfiles();
    setName(identity_.name);
    // The tick loop starts here and keeps itself going whether or not reporting is on.
    later(TICK_MS, [this] { tick(); });
}

SimRig::~SimRig() = default;

// Timers outlive nothing: a callback that fires after the rig is gone does nothing.
void SimRig::later(qint64 delayMs, std::function<void()> fn) {
    // Each callback holds only a weak reference; once the rig and its alive_ pointer are
    // destroyed, lock fails.
    std::weak_ptr<int> alive = alive_;
    scheduler_.callAfter(delayMs, [alive, fn = std::move(fn)] {
        if (alive.lock())
            fn();
    });
}

bool SimRig::canShowCelsius() const {
    return firmwareDateOf(identity_.firmware) >= QUICK_ADJUST_FIRMWARE_DATE;
}

int SimRig::temperatureF() const {
    return static_cast<int>(std::lround(state_.temperatureF));
}

int SimRig::battery() const {
    return static_cast<int>(std::lround(state_.battery));
}

// ---- reports ----------------------------------------------------------------------------------

void SimRig::send(const QByteArray& report) {
    // Reports are dropped, not queued, while reporting is off, the rig is silent or no sink is
    // set.
    if (reporting_ && !silent_ && sink_)
        sink_(report);
}

QByteArray SimRig::reportStatus() const {
    return reports::status(state_, canShowCelsius());
}

void SimRig::sendSoon(QList<QByteArray> reports) {
    later(ANSWER_DELAY_MS, [this, reports = std::move(reports)] {
        for (const QByteArray& report : reports)
            send(report);
    });
}

// A status right after a change; several changes in a row share one.
void SimRig::statusSoon() {
    // statusPending_ is cleared only when the queued status goes out, so changes within the same
    // 20 ms share it.
    if (statusPending_ || !reporting_)
        return;
    statusPending_ = true;
    later(ANSWER_DELAY_MS, [this] {
        statusPending_ = false;
        send(reportStatus());
    });
}

void SimRig::scheduleStatus() {
    // Each chain carries the epoch it started in. Stop and start both bump the epoch, so after a
    // restart the old chain ends and only one status per second goes out.
    later(STATUS_EVERY_MS, [this, epoch = linkEpoch_] {
        if (!reporting_ || epoch != linkEpoch_)
            return;
        send(reportStatus());
        scheduleStatus();
    });
}

// Order: the five temperatures, then mode and hold time per profile, then both curve halves of
// each custom profile, then the serial.
QList<QByteArray> SimRig::profileReports() const {
    QList<QByteArray> list;
    for (int p = 1; p <= 5; ++p)
        list << reports::profileTemperature(p, state_.profiles[p - 1].tempF);
    for (int p = 1; p <= 5; ++p) {
        list << reports::profileMode(p, state_.profiles[p - 1].mode);
        list << reports::profileHoldTime(p, state_.profiles[p - 1].holdSecs);
    }
    for (int p = 1; p <= 5; ++p) {
        if (state_.profiles[p - 1].mode != CUSTOM)
            continue;
        list << reports::curveHalf(0xAA, p, state_.profiles[p - 1].curve);
        list << reports::curveHalf(0xAB, p, state_.profiles[p - 1].curve);
    }
    list << reports::serial(identity_.serial);
    return list;
}

void SimRig::startReporting() {
    if (reporting_)
        return;
    reporting_ = true;
    ++linkEpoch_;
    // The whole burst goes out together 20 ms later, with the current status last.
    QList<QByteArray> burst = profileReports();
    burst << reportStatus();
    sendSoon(std::move(burst));
    scheduleStatus();
}

void SimRig::stopReporting() {
    reporting_ = false;
    ++linkEpoch_;
}

// ---- physics ----------------------------------------------------------------------------------

double SimRig::targetTemperature() const {
    // Cleaning heats to its own temperature only while no session runs; starting a session clears
    // cleaning.
    if (state_.cleaning && !state_.heating)
        return CLEANING_TEMP_F;
    if (!state_.heating)
        return AMBIENT_F;
    const SimProfile& p = state_.current();
    // Includes the part second held in heatMs_, so the target moves between countdown steps too.
    const double t = state_.sessionSecs + heatMs_ / 1000.0;
    // Share of the session elapsed, from 0 to 1; max keeps a zero length from dividing by zero.
    // Ascent at 500°F over 40 s gives 480 at 20 s. Valley and hill swing 30°F away at the midpoint
    // and return by the end.
    const double share = std::clamp(t / std::max(1, state_.sessionLength), 0.0, 1.0);
    double target = p.tempF;
    switch (p.mode) {
    case ASCENT:
        target = p.tempF - 40 + 40 * share;
        break;
    case DESCENT:
        target = p.tempF + 40 - 40 * share;
        break;
    case VALLEY:
        target = p.tempF - 30 * std::sin(std::numbers::pi * share);
        break;
    case HILL:
        target = p.tempF + 30 * std::sin(std::numbers::pi * share);
        break;
    case CUSTOM:
        // Custom curves use elapsed seconds, not the share, so extending the session length does
        // not stretch them.
        target = curveAt(p.curve, t, p.tempF);
        break;
    default:
        break;
    }
    // The quick-adjust offset counts only on firmware that can show Celsius.
    if (canShowCelsius())
        target += state_.offset;
    return std::clamp(target, 250.0, 650.0);
}

void SimRig::tick() {
    const double dt = TICK_MS / 1000.0;
    const double target = targetTemperature();
    double& temp = state_.temperatureF;
    // Each 250 ms tick moves at most 2.5°F up or 0.75°F down, and never past the target.
    temp =
        temp < target ? std::min(target, temp + HEAT_PER_SECOND * dt) : std::max(target, temp - COOL_PER_SECOND * dt);

    // Charging takes precedence: a charging rig does not drain even while heating.
    if (state_.charging)
        state_.battery = std::min(100.0, state_.battery + CHARGE_PER_SECOND * dt);
    else if (state_.heating)
        state_.battery = std::max(0.0, state_.battery - DRAIN_PER_HEATING_SECOND * dt);

    if (state_.heating) {
        heatMs_ += static_cast<int>(TICK_MS);
        // Four ticks make one counted second; the leftover stays in heatMs_.
        if (heatMs_ >= 1000) {
            heatMs_ -= 1000;
            ++state_.sessionSecs;
            state_.countdown = std::max(0, state_.countdown - 1);
        }
        // The session ends when the countdown reaches zero or the battery is empty.
        if (state_.countdown == 0 || state_.battery <= 0)
            endSession();
    }
    later(TICK_MS, [this] { tick(); });
}

// ---- command frames ---------------------------------------------------------------------------

void SimRig::receive(const QByteArray& frame) {
    frames_.append(frame);
    // Every frame is logged with its arrival time, including one that is then ignored.
    frameArrivalsUs_.append(wallClockUs());
    if (wellFormed(frame))
        apply(frame);
}

void SimRig::apply(const QByteArray& f) {
    switch (u8(f, 0)) {
    case 0xB1:
        applyTime(f);
        break;
    case 0xB3:
        applyTemperature(f);
        break;
    case 0xB5:
        applyMode(f);
        break;
    case 0xB7:
        applyHoldTime(f);
        break;
    case 0xB9:
        applySettings(f);
        break;
    case 0xBA:
    case 0xBB:
        applyCurve(f);
        break;
    case 0xC6:
        applyCleaning(f);
        break;
    case 0xD1:
    case 0xD2:
        applyName(f);
        break;
    default:
        break;
    }
}

void SimRig::applyTime(const QByteArray& f) {
    // The year is 16-bit at bytes 2-3, followed by month, day, hour and minute. An invalid date or
    // time keeps the previous clock, but the statistics answer is sent either way.
    const QDate date(u16(f, 2), u8(f, 4), u8(f, 5));
    const QTime time(u8(f, 6), u8(f, 7));
    if (date.isValid() && time.isValid())
        state_.clock = QDateTime(date, time);
    sendSoon({reports::statistics(state_.stats), reports::totalTime(state_.stats)});
}

void SimRig::applyTemperature(const QByteArray& f) {
    const int p = u8(f, 2);
    if (p < 1 || p > 5)
        return;
    // Out-of-range temperatures are clamped, not refused, and the echo carries the clamped value.
    state_.profiles[p - 1].tempF = std::clamp(u16(f, 3), 250, 650);
    sendSoon({reports::profileTemperature(p, state_.profiles[p - 1].tempF)});
    statusSoon();
}

void SimRig::applyMode(const QByteArray& f) {
    const int p = u8(f, 2);
    const int mode = u8(f, 3);
    // An unknown profile number or mode code is ignored without any answer.
    if (p < 1 || p > 5 || std::find(MODES.begin(), MODES.end(), mode) == MODES.end())
        return;
    state_.profiles[p - 1].mode = mode;
    sendSoon({reports::profileMode(p, mode)});
    statusSoon();
}

void SimRig::applyHoldTime(const QByteArray& f) {
    const int p = u8(f, 2);
    const int seconds = u16(f, 3);
    if (p < 1 || p > 5 || seconds > MAX_SESSION_SECS)
        return;
    state_.profiles[p - 1].holdSecs = seconds; // 0: sessions take the rig's default length
    sendSoon({reports::profileHoldTime(p, seconds)});
    statusSoon();
}

void SimRig::applySettings(const QByteArray& f) {
    if (const int p = u8(f, 3); p >= 1 && p <= 5)
        state_.profile = p;
    state_.lightMode = u8(f, 6);
    state_.autoShutOff = std::min(u8(f, 8), 60);
    // On firmware that cannot show Celsius, the unit stays Fahrenheit and the offset stays zero
    // whatever the frame asks.
    state_.unit = canShowCelsius() && u8(f, 9) == 12 ? 12 : 15;
    state_.haptic = u8(f, 11) == ON;
    state_.brightness = std::min(u8(f, 13), 100);
    state_.offset = canShowCelsius() ? std::clamp(s8(f, 14), -50, 50) : 0;
    // Settings are stored before the session starts, so a profile change in the same frame applies
    // to that session.
    const bool heat = u8(f, 10) == ON;
    if (heat && !state_.heating)
        startSession();
    else if (!heat && state_.heating)
        endSession();
    // Byte 12 is the total number of extensions asked for the session, capped at 9. It is ignored
    // when not heating, including right after this frame ended the session.
    if (state_.heating)
        grantExtensions(std::min(u8(f, 12), 9));
    statusSoon();
}

void SimRig::applyCurve(const QByteArray& f) {
    const int p = u8(f, 2);
    if (p < 1 || p > 5)
        return;
    const std::size_t first = u8(f, 0) == 0xBA ? 0 : 3;
    SimCurve& curve = state_.profiles[p - 1].curve;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each of the three points takes five bytes from byte 3: a big-endian °F temperature, two
        // bytes this code skips, and the time in seconds. A zero temperature clears the slot.
        const qsizetype at = 3 + static_cast<qsizetype>(i) * 5;
        const int tempF = u16(f, at);
        curve[first + i] =
            tempF == 0
                ? std::nullopt
                : std::optional(SimCurvePoint{std::clamp(tempF, 250, 650), std::min(u8(f, at + 4), MAX_SESSION_SECS)});
    }
    sendSoon({reports::curveHalf(first == 0 ? 0xAA : 0xAB, p, curve)});
}

void SimRig::applyCleaning(const QByteArray& f) {
    state_.cleaning = u8(f, 2) == ON;
    statusSoon();
}

void SimRig::applyName(const QByteArray& f) {
    // 0xD1 fills bytes 0-16 of the name and 0xD2 fills bytes 17-28. The name ends at the first
    // zero byte, so until both parts arrive it may mix new and old bytes.
    const bool firstPart = u8(f, 0) == 0xD1;
    const qsizetype offset = firstPart ? 0 : NAME_FIRST_PART;
    const qsizetype count = firstPart ? NAME_FIRST_PART : NAME_LENGTH - NAME_FIRST_PART;
    for (qsizetype i = 0; i < count; ++i)
        nameBytes_[offset + i] = f[2 + i];
    const qsizetype end = nameBytes_.indexOf('\0');
    identity_.name = QString::fromLatin1(nameBytes_.left(end < 0 ? NAME_LENGTH : end));
}

void SimRig::startSession() {
    const SimProfile& p = state_.current();
    state_.heating = true;
    state_.cleaning = false;
    // A hold time of 0 gives a 30-second session.
    state_.countdown = p.holdSecs > 0 ? p.holdSecs : 30;
    state_.sessionLength = state_.countdown;
    state_.sessionExtend = 0;
    state_.sessionSecs = 0;
    heatMs_ = 0;
    SimStats& stats = state_.stats;
    ++stats.totalHeatingCycles;
    // Without a clock set by a time frame, all sessions count toward one fixed day.
    const QDate day = state_.clock.isValid() ? state_.clock.date() : QDate(2000, 1, 1);
    stats.mostCyclesInADay = std::max(stats.mostCyclesInADay, ++state_.sessionsByDay[day]);
    // The favourites record the latest session's profile settings.
    stats.favoriteTempF = p.tempF;
    stats.favoriteHeatingProfile = p.mode;
    stats.favoriteHoldTime = p.holdSecs;
}

void SimRig::grantExtensions(int count) {
    // count is the total wanted for the session, so repeating the same count grants nothing more.
    // With countdown 65, one extension already granted and count 4: extra is 3 and room is 25, so
    // 2 are granted and the countdown becomes 85.
    const int extra = count - state_.sessionExtend;
    if (extra <= 0)
        return;
    const int room = MAX_SESSION_SECS - state_.countdown;
    const int granted = std::min(extra, std::max(0, room) / 10);
    state_.sessionExtend += granted;
    state_.countdown += granted * 10;
    state_.sessionLength += granted * 10;
}

void SimRig::endSession() {
    // A second call does nothing, so each session adds to the statistics once.
    if (!state_.heating)
        return;
    state_.heating = false;
    state_.countdown = 0;
    // Only whole counted seconds are added; the part second in heatMs_ is dropped.
    state_.stats.totalTimeSeconds += state_.sessionSecs;
    heatMs_ = 0;
    statusSoon();
}

// ---- controls ---------------------------------------------------------------------------------

void SimRig::setBattery(double percent) {
    state_.battery = std::clamp(percent, 0.0, 100.0);
}

void SimRig::setCharging(bool charging) {
    // Only a switch from not charging to charging counts as a cycle.
    if (charging && !state_.charging)
        ++state_.stats.totalChargeCycles;
    state_.charging = charging;
}

void SimRig::setName(const QString& name) {
    // Longer names are cut to 29 characters, and toLatin1 replaces characters outside Latin-1.
    const QByteArray latin = name.left(NAME_LENGTH).toLatin1();
    nameBytes_.fill('\0');
    // The buffer is zeroed first, so a shorter name leaves no bytes of the old one behind.
    nameBytes_.replace(0, latin.size(), latin);
    identity_.name = QString::fromLatin1(latin);
}

} // namespace vorpin::sim
