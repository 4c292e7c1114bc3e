/*
 * Builds the report frames a simulated rig sends back. Each public function packs fields into a
 * payload with the big-endian 16-bit and single-byte helpers, and frame wraps that payload. The
 * functions keep no state: they read the rig state or statistics passed in and return a new byte
 * array each time.
 */
#include "sim/SimReports.h"

#include <cmath>

namespace vorpin::sim::reports {
namespace {

// Big-endian: 480 becomes 0x01 0xE0. Only the low 16 bits are kept, so a negative value comes out
// in two's complement.
void put16(QByteArray& bytes, int value) {
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    bytes.append(static_cast<char>(value & 0xFF));
}

char byte(int value) {
    return static_cast<char>(value & 0xFF);
}

// True is written as 170, the same value SimRig reads as on in command frames.
char flag(bool on) {
    return byte(on ? 170 : 0);
}

} // namespace

QByteArray frame(quint8 opcode, const QByteArray& payload) {
    QByteArray bytes;
    bytes.reserve(payload.size() + 3);
    bytes.append(byte(opcode));
    // The length counts the leading opcode, this byte and the trailing opcode, so a 16-byte
    // payload gives 19.
    bytes.append(byte(static_cast<int>(payload.size()) + 3));
    bytes.append(payload);
    bytes.append(byte(opcode));
    return bytes;
}

int fahrenheitToRigCelsius(int tempF) {
    // Floors rather than rounds: 451°F is 232.78°C and becomes 232, and 31°F becomes -1.
    return static_cast<int>(std::floor((tempF - 32) * 5.0 / 9.0));
}

QByteArray status(const SimRigState& s, bool canShowCelsius) {
    const int tempF = static_cast<int>(std::lround(s.temperatureF));
    const bool celsius = canShowCelsius && s.unit == 12;
    QByteArray p;
    // Older firmware gets a zero offset byte. A negative offset such as -5 is written as 0xFB.
    p.append(byte(canShowCelsius ? s.offset : 0));
    p.append(byte(s.profile));
    p.append(byte(0));
    p.append(byte(0));
    p.append(byte(s.lightMode));
    p.append(flag(s.heating));
    p.append(byte(s.autoShutOff));
    p.append(byte(s.current().mode));
    // This Celsius value is rounded, not floored as in curve frames, so 451°F reports 233 here.
    put16(p, celsius ? static_cast<int>(std::lround((s.temperatureF - 32) * 5.0 / 9.0)) : tempF);
    p.append(byte(celsius ? 12 : 15));
    p.append(byte(s.countdown));
    p.append(flag(s.haptic));
    p.append(byte(s.sessionExtend));
    p.append(byte(static_cast<int>(std::lround(s.battery))));
    p.append(flag(s.charging));
    p.append(byte(s.brightness));
    return frame(0xA9, p);
}

QByteArray profileTemperature(int profile, int tempF) {
    QByteArray p;
    p.append(byte(profile));
    put16(p, tempF);
    return frame(0xA3, p);
}

QByteArray profileMode(int profile, int mode) {
    QByteArray p;
    p.append(byte(profile));
    p.append(byte(mode));
    return frame(0xA5, p);
}

QByteArray profileHoldTime(int profile, int seconds) {
    QByteArray p;
    p.append(byte(profile));
    put16(p, seconds);
    return frame(0xA7, p);
}

QByteArray curveHalf(quint8 opcode, int profile, const SimCurve& curve) {
    QByteArray p;
    p.append(byte(profile));
    // 0xAA carries slots 0 to 2, and any other opcode carries slots 3 to 5.
    const std::size_t first = opcode == 0xAA ? 0 : 3;
    for (std::size_t i = first; i < first + 3; ++i) {
        const std::optional<SimCurvePoint>& point = curve[i];
        if (!point) {
            // An empty slot still takes its five bytes, so the payload stays 16 bytes.
            p.append(QByteArray(5, '\0'));
            continue;
        }
        put16(p, point->tempF);
        put16(p, fahrenheitToRigCelsius(point->tempF));
        p.append(byte(point->timeSecs));
    }
    return frame(opcode, p);
}

QByteArray statistics(const SimStats& s) {
    QByteArray p;
    put16(p, s.favoriteTempF);
    put16(p, 0);
    put16(p, s.totalHeatingCycles);
    put16(p, s.mostCyclesInADay);
    put16(p, s.totalChargeCycles);
    p.append(byte(s.favoriteHeatingProfile));
    p.append(QByteArray(4, '\0'));
    p.append(byte(s.favoriteHoldTime));
    return frame(0xA2, p);
}

QByteArray totalTime(const SimStats& s) {
    QByteArray p;
    // Truncated to 32 bits and written high byte first: 1260 gives 00 00 04 EC, followed by four
    // zero bytes.
    const auto total = static_cast<quint32>(s.totalTimeSeconds);
    p.append(byte(static_cast<int>(total >> 24)));
    p.append(byte(static_cast<int>(total >> 16)));
    p.append(byte(static_cast<int>(total >> 8)));
    p.append(byte(static_cast<int>(total)));
    p.append(QByteArray(4, '\0'));
    return frame(0xA2, p);
}

QByteArray serial(const QString& text) {
    return frame(0xC3, text.toUtf8());
}

} // namespace vorpin::sim::reports
