#pragma once

#include "rig/RigCurve.h"
#include "rig/RigEncoding.h"
#include "rig/RigLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace vorpin::rig {

struct RigState;

// Command frames, application to rig. Every frame is: opcode, total length, payload, opcode.
// Builders are pure; every byte is the low 8 bits of its value.
namespace opcode {
inline constexpr quint8 TIME = 0xB1;
inline constexpr quint8 TEMPERATURE = 0xB3;
inline constexpr quint8 HEAT_MODE = 0xB5;
inline constexpr quint8 HOLD_TIME = 0xB7;
inline constexpr quint8 SETTINGS = 0xB9;
inline constexpr quint8 CURVE_HEAD = 0xBA;
inline constexpr quint8 CURVE_TAIL = 0xBB;
inline constexpr quint8 CLEAN = 0xC6;
inline constexpr quint8 NAME_HEAD = 0xD1;
inline constexpr quint8 NAME_TAIL = 0xD2;
} // namespace opcode

// Between the frames of a curve upload and of a name write.
inline constexpr qint64 FRAME_SPACING_MS = 100;

// 0xB1: the computer's local date and time.
QByteArray timeFrame(const QDateTime& localTime);
// 0xB3: target of one profile, limited to 250-650 °F, with its Celsius twin.
QByteArray temperatureFrame(int profile, int tempF);
// 0xB5: heat mode of one profile.
QByteArray heatModeFrame(int profile, int modeCode);
// 0xB7: hold time of one profile in seconds (the caller limits them).
QByteArray holdTimeFrame(int profile, int seconds);
// 0xBA and 0xBB: the usable part of a curve, points 1-3 and 4-6.
std::pair<QByteArray, QByteArray> curveFrames(int profile, const Curve& curve);
// 0xC6: cleaning assist on or off.
QByteArray cleanFrame(bool start);
// The part of a name the rig can hold: at most 29 characters (code points, one byte each in
// the frames), cut only between whole characters: never inside a surrogate pair, never between
// a letter and its combining marks.
QString deviceNameForRig(const QString& name);
// 0xD1 and 0xD2: deviceNameForRig of the name, one byte per character (the low 8 bits of its
// code point), zero-filled.
std::pair<QByteArray, QByteArray> nameFrames(const QString& name);
// A name typed in the settings: trimmed, then what the rig can hold of it; empty means none.
QString typedDeviceName(const QString& typed);

// Everything a 0xB9 carries, as plain values.
struct SettingsBlock {
    int profile = 1;
    int lightMode = 0;
    int autoShutOff = 0;
    bool celsius = false;
    bool heat = false;
    bool haptic = false;
    int extensions = 0; // limited to 0-9
    int brightness = 0;
    int offset = 0; // °F, limited to -50..+50
};
QByteArray settingsFrame(const SettingsBlock& block);

// Values an operation puts into a 0xB9 in place of the record's.
struct SettingsOverrides {
    std::optional<int> profile = std::nullopt;
    std::optional<int> brightness = std::nullopt;
    std::optional<int> offset = std::nullopt;
};

// The 0xB9 block for the record: the settings the rig last reported or was given, the heating
// flag and extension count of the operation, and its overrides. The unit and the offset are only
// sent to firmware that understands them.
SettingsBlock settingsBlockFor(const RigState& state, bool heat, std::optional<int> extensions,
                               const SettingsOverrides& overrides = {});

// The profile a frame addresses: the current one, or 1 before the rig has reported one.
int frameProfile(const RigState& state);

} // namespace vorpin::rig
