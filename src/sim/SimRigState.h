#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace vorpin::sim {

struct SimCurvePoint {
    int tempF = 0;
    int timeSecs = 0;
    bool operator==(const SimCurvePoint&) const = default;
};

using SimCurve = std::array<std::optional<SimCurvePoint>, 6>; // slot by slot, as the frames carry it

struct SimProfile {
    int tempF = 480;
    int mode = 161;
    int holdSecs = 30;
    SimCurve curve{};
};

struct SimStats {
    int favoriteTempF = 480;
    int totalHeatingCycles = 42;
    int mostCyclesInADay = 7;
    int totalChargeCycles = 12;
    int favoriteHeatingProfile = 161; // a heat-mode code
    int favoriteHoldTime = 30;
    qint64 totalTimeSeconds = 1260;
};

// Everything a simulated rig keeps. Temperatures in °F.
struct SimRigState {
    std::array<SimProfile, 5> profiles{};
    int profile = 1;
    int lightMode = 26;
    int autoShutOff = 15;
    int unit = 15; // 12 Celsius, 15 Fahrenheit
    bool haptic = true;
    int brightness = 100;
    int offset = 0; // quick adjust of the running session
    bool heating = false;
    int countdown = 0;     // seconds left in the session
    int sessionExtend = 0; // 10-second extensions granted in the session
    int sessionSecs = 0;   // seconds heated in the session so far
    int sessionLength = 0; // seconds the session was given in all
    bool cleaning = false;
    double temperatureF = 72;
    double battery = 80;
    bool charging = false;
    QDateTime clock; // as last set by a time frame
    QHash<QDate, int> sessionsByDay;
    SimStats stats;

    const SimProfile& current() const { return profiles[static_cast<std::size_t>(profile - 1)]; }
};

} // namespace vorpin::sim
