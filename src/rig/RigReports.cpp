/*
 * Decodes one report frame from the rig into a RigReport variant. parseReport picks a decoder by
 * the first byte. Each decoder checks the length and reads fixed offsets through Bytes, which
 * turns reads past the end into 0. Short or unknown input gives std::monostate, except that a
 * serial report always decodes, possibly to empty text.
 */
#include "rig/RigReports.h"

#include "rig/RigEncoding.h"

#include <algorithm>

namespace vorpin::rig {
namespace {

// Bounds-checked reads; callers check the length first, the checks here only make a
// mistake in a decoder harmless.
class Bytes {
public:
    explicit Bytes(QByteArrayView bytes) : bytes_(bytes) {}
    qsizetype size() const { return bytes_.size(); }
    // Reads past the end give 0 instead of failing, so a decoder with a wrong offset returns
    // zeros.
    int u8(qsizetype i) const { return i < bytes_.size() ? static_cast<quint8>(bytes_[i]) : 0; }
    // Big-endian: the byte at i is the high byte.
    int u16(qsizetype i) const { return (u8(i) << 8) | u8(i + 1); }
    qint32 s32(qsizetype i) const {
        return static_cast<qint32>((static_cast<quint32>(u8(i)) << 24) | (static_cast<quint32>(u8(i + 1)) << 16) |
                                   (static_cast<quint32>(u8(i + 2)) << 8) | static_cast<quint32>(u8(i + 3)));
    }
    bool flag(qsizetype i) const { return u8(i) == FLAG_ON; }

private:
    QByteArrayView bytes_;
};

RigReport status(const Bytes& b) {
    // 17 bytes is the least a status report carries. Bytes 17 (charging) and 18 (brightness) are
    // read only when present.
    if (b.size() < 17)
        return {};
    StatusReport r;
    // The offset byte is two's complement, so 0xFB reads as -5 °F.
    r.offset = signedByte(static_cast<quint8>(b.u8(2)));
    r.profile = b.u8(3);
    r.lightMode = b.u8(6);
    r.heating = b.flag(7);
    r.autoShutOff = b.u8(8);
    r.heatMode = b.u8(9);
    r.temperature = b.u16(10);
    r.celsius = b.u8(12) == UNIT_CELSIUS;
    r.countdown = b.u8(13);
    r.haptic = b.flag(14);
    r.extensions = b.u8(15);
    r.battery = b.u8(16);
    r.charging = b.size() >= 18 && b.flag(17);
    if (b.size() >= 19)
        r.brightness = b.u8(18);
    return r;
}

RigReport profileTemp(const Bytes& b) {
    if (b.size() < 5)
        return {};
    return ProfileTempReport{b.u8(2), b.u16(3)};
}

RigReport profileMode(const Bytes& b) {
    if (b.size() < 4)
        return {};
    return ProfileModeReport{b.u8(2), b.u8(3)};
}

RigReport holdTime(const Bytes& b) {
    if (b.size() < 6)
        return {};
    return HoldTimeReport{b.u8(2), b.u8(4)}; // byte 3, the high byte, is not used by the rig
}

RigReport stats(const Bytes& b) {
    // The two statistics layouts share an opcode. They are told apart by exact size and by the
    // closing byte repeating the opcode; any other shape gives monostate.
    if (b.size() == 19 && b.u8(18) == report::STATS)
        return UsageStatsReport{b.u16(2), b.u16(6), b.u16(8), b.u16(10), b.u8(12), b.u8(17)};
    if (b.size() == 11 && b.u8(10) == report::STATS)
        return TotalTimeReport{b.s32(2)};
    return {};
}

RigReport curve(const Bytes& b, bool tail) {
    if (b.size() < 19)
        return {};
    CurveReport r{tail, b.u8(2), {}};
    for (int i = 0; i < 3; ++i) {
        const int at = 3 + i * 5; // °F high, °F low, °C high, °C low, seconds
        // Each point is 5 bytes. The °C pair at at+2 and at+3 is skipped, and only °F and seconds
        // are kept.
        r.points[static_cast<std::size_t>(i)] = CurvePoint{b.u16(at), b.u8(at + 4)};
    }
    return r;
}

RigReport serial(QByteArrayView bytes, const Bytes& b) {
    // The length byte counts the opcode, itself and the closing byte, so the text runs from 2 to 2
    // + (length - 3). The end is also kept at least one byte before the end of the data. For
    // example, length 10 in 10 bytes gives text bytes 2..8.
    const qsizetype end = std::min<qsizetype>(2 + std::max(0, b.u8(1) - 3), bytes.size() - 1);
    // A length byte under 4, or data too short, gives an empty SerialReport rather than monostate.
    if (end <= 2)
        return SerialReport{};
    // The view points into the caller's bytes and copies nothing.
    return SerialReport{bytes.sliced(2, end - 2)};
}

} // namespace

RigReport parseReport(QByteArrayView bytes) {
    if (bytes.size() < 2)
        return {};
    const Bytes b(bytes);
    switch (b.u8(0)) {
    case report::STATUS:
        return status(b);
    case report::PROFILE_TEMP:
        return profileTemp(b);
    case report::PROFILE_MODE:
        return profileMode(b);
    case report::HOLD_TIME:
        return holdTime(b);
    case report::STATS:
        return stats(b);
    case report::CURVE_HEAD:
        return curve(b, false);
    case report::CURVE_TAIL:
        return curve(b, true);
    case report::SERIAL:
        return serial(bytes, b);
    default:
        return {};
    }
}

} // namespace vorpin::rig
