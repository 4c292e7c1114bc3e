#pragma once

#include "rig/RigCurve.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace vorpin::rig {

// Report frames, rig to application, read into plain values. Parsing only checks the shape
// (opcode, length, closing byte); what a value means is up to the decoder.
namespace report {
inline constexpr quint8 STATUS = 0xA9;
inline constexpr quint8 PROFILE_TEMP = 0xA3;
inline constexpr quint8 PROFILE_MODE = 0xA5;
inline constexpr quint8 HOLD_TIME = 0xA7;
inline constexpr quint8 STATS = 0xA2;
inline constexpr quint8 CURVE_HEAD = 0xAA;
inline constexpr quint8 CURVE_TAIL = 0xAB;
inline constexpr quint8 SERIAL = 0xC3;
} // namespace report

struct StatusReport {
    int offset = 0; // signed °F
    int profile = 0;
    int lightMode = 0;
    bool heating = false;
    int autoShutOff = 0;
    int heatMode = 0;
    int temperature = 0; // in the unit below
    bool celsius = false;
    int countdown = 0;
    bool haptic = false;
    int extensions = 0;
    int battery = 0;
    bool charging = false;         // false when the report is too short to say
    std::optional<int> brightness; // only in reports of 19 bytes or more
};

struct ProfileTempReport {
    int profile = 0;
    int tempF = 0;
};

struct ProfileModeReport {
    int profile = 0;
    int modeCode = 0;
};

struct HoldTimeReport {
    int profile = 0;
    int seconds = 0;
};

// The 19-byte statistics report.
struct UsageStatsReport {
    int favoriteTempF = 0;
    int totalHeatingCycles = 0;
    int mostCyclesInADay = 0;
    int totalChargeCycles = 0;
    int favoriteHeatingProfile = 0;
    int favoriteHoldTime = 0;
};

// The 11-byte statistics report.
struct TotalTimeReport {
    qint32 totalTimeSeconds = 0; // signed as sent
};

// Three curve points of one profile: 0xAA carries points 1-3, 0xAB points 4-6.
struct CurveReport {
    bool tail = false;
    int profile = 0;
    std::array<CurvePoint, 3> points{};
};

struct SerialReport {
    QByteArrayView text; // raw bytes, valid while the report's bytes are
};

using RigReport = std::variant<std::monostate, StatusReport, ProfileTempReport, ProfileModeReport, HoldTimeReport,
                               UsageStatsReport, TotalTimeReport, CurveReport, SerialReport>;

// Any byte string of any length; std::monostate for a short, malformed or unknown report.
RigReport parseReport(QByteArrayView bytes);

} // namespace vorpin::rig
