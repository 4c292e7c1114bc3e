/*
 * Packs up to five profiles into a share code and reads them back. The code is a 12-byte
 * bit-packed header, then one curve block per Custom slot, and the whole is written as URL-safe
 * base64. The encoder writes each record with writeBits and collects the curve blocks separately,
 * appending them after the header. The decoder reads the five records, counts the Custom ones, and
 * then tries the counted block layout before the earlier fixed six-point layout. It hands the
 * curves out to the Custom slots in order.
 */
#include "profiles/ShareCode.h"

#include <algorithm>

namespace vorpin::profiles {
namespace {

// 96-bit header: five 19-bit slot records from the most significant bit of byte 0; bit 95 is 0.
constexpr int HEADER_BYTES = 12;
// Each record holds 9 bits of temperature, 7 bits of hold time and 3 bits of share index, so the
// five records fill 95 of the 96 header bits.
constexpr int RECORD_BITS = 19;
constexpr int SLOTS = 5;
// The temperature is stored above 300 °F, so 500 °F is stored as 200, and the largest allowed
// field, 350, stands for 650 °F.
constexpr int TEMP_OFFSET = 300;
constexpr int TEMP_FIELD_MAX = 350;
constexpr int HOLD_FIELD_MAX = 90;
// Only records with this share index get a curve block, in the encoder and in the decoder alike.
constexpr int CUSTOM_SHARE_INDEX = 5;
// Curve points: 9 bits of tempF - 250 over 7 bits of timeSecs, big-endian.
constexpr int POINT_TEMP_OFFSET = 250;
// The 9-bit field caps at 400, which is 650 °F; the 7-bit time field is capped at 90 s.
constexpr int POINT_TEMP_FIELD_MAX = 400;
constexpr int POINT_TIME_FIELD_MAX = 90;
constexpr int MAX_BLOCK_POINTS = 6;
// Codes of the earlier layout carry exactly six points per Custom slot and no count byte.
constexpr int EARLIER_BLOCK_BYTES = 2 * MAX_BLOCK_POINTS;

// Indexed by a 6-bit value: 0 is 'A' and 63 is '_'.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct Record {
    int temperatureField = 0;
    int holdTime = 0;
    int modeField = 0;
    // A skipped slot leaves 19 zero bits, so the decoder treats any all-zero record as absent.
    bool isEmpty() const { return temperatureField == 0 && holdTime == 0 && modeField == 0; }
};

Record recordOf(const SharedProfile& profile) {
    // The subtraction is done in qint64 so that any int temperature, even INT_MIN, is clamped
    // without overflow.
    return {int(std::clamp<qint64>(qint64(profile.temperature) - TEMP_OFFSET, 0, TEMP_FIELD_MAX)),
            std::clamp(profile.holdTime, 0, HOLD_FIELD_MAX), std::clamp(profile.modeIdx, 0, CUSTOM_SHARE_INDEX)};
}

// Writes the bits most significant first and only ever sets bits, so the buffer must start zeroed.
// The cursor advances by the full width even for zero bits.
void writeBits(QByteArray& bytes, int& cursor, quint32 value, int width) {
    for (int bit = width - 1; bit >= 0; --bit, ++cursor) {
        if (value & (1u << bit))
            bytes[cursor / 8] = char(quint8(bytes[cursor / 8]) | (0x80u >> (cursor % 8)));
    }
}

// Reads the bits most significant first. The caller must have cursor + width within the buffer;
// decodeShareCode checks for 12 bytes before reading the 95 header bits.
quint32 readBits(const QByteArray& bytes, int& cursor, int width) {
    quint32 value = 0;
    for (int i = 0; i < width; ++i, ++cursor)
        value = (value << 1) | ((quint8(bytes[cursor / 8]) >> (7 - cursor % 8)) & 1u);
    return value;
}

// The points a block carries: none below 250 °F, at most six.
Curve blockPoints(const std::optional<Curve>& curve) {
    Curve points;
    // Points keep their order. Points below 250 °F are skipped and do not count towards the six,
    // so with seven points and the second at 200 °F, points 1 and 3 to 7 are kept.
    for (const CurvePoint& point : curve.value_or(Curve{})) {
        if (points.size() == MAX_BLOCK_POINTS)
            break;
        if (point.tempF >= POINT_TEMP_OFFSET)
            points.append(point);
    }
    return points;
}

void appendPoint(QByteArray& bytes, const CurvePoint& point) {
    // The temperature needs no lower clamp because blockPoints already dropped points below 250
    // °F. For example, 450 °F at 30 s gives (200 << 7) | 30 = 0x641E, written as 0x64 then 0x1E.
    const quint16 value =
        quint16(int(std::min<qint64>(qint64(point.tempF) - POINT_TEMP_OFFSET, POINT_TEMP_FIELD_MAX)) << 7 |
                std::clamp(point.timeSecs, 0, POINT_TIME_FIELD_MAX));
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

CurvePoint pointAt(const QByteArray& bytes, qsizetype at) {
    const int value = quint8(bytes[at]) << 8 | quint8(bytes[at + 1]);
    // Reverses appendPoint: the top 9 bits plus 250 give the temperature, and the low 7 bits give
    // the time.
    return {(value >> 7) + POINT_TEMP_OFFSET, value & 0x7F};
}

Curve readPoints(const QByteArray& bytes, qsizetype at, int count) {
    Curve points;
    for (int i = 0; i < count; ++i)
        points.append(pointAt(bytes, at + 2 * i));
    return points;
}

// Curves of the Custom slots in the current layout (count byte, then the points), or nullopt
// when the bytes after the header do not match it exactly.
std::optional<QList<Curve>> readCountedBlocks(const QByteArray& bytes, int customSlots) {
    QList<Curve> curves;
    qsizetype at = HEADER_BYTES;
    for (int i = 0; i < customSlots; ++i) {
        if (at >= bytes.size())
            return std::nullopt;
        const int count = quint8(bytes[at++]);
        // A count above six, or too few bytes left for its points, means the code does not use
        // this layout.
        if (count > MAX_BLOCK_POINTS || bytes.size() - at < 2 * count)
            return std::nullopt;
        curves.append(readPoints(bytes, at, count));
        at += 2 * count;
    }
    // Leftover bytes also reject the layout, so only an exact fit counts.
    if (at != bytes.size())
        return std::nullopt;
    return curves;
}

std::optional<QList<Curve>> readEarlierBlocks(const QByteArray& bytes, int customSlots) {
    // The earlier layout has exactly 12 bytes for each Custom slot, so the length alone decides
    // whether it fits.
    if (bytes.size() - HEADER_BYTES != qsizetype(EARLIER_BLOCK_BYTES) * customSlots)
        return std::nullopt;
    QList<Curve> curves;
    for (int i = 0; i < customSlots; ++i)
        curves.append(readPoints(bytes, HEADER_BYTES + qsizetype(EARLIER_BLOCK_BYTES) * i, MAX_BLOCK_POINTS));
    return curves;
}

int alphabetValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'-')
        return 62;
    if (u == u'_')
        return 63;
    // Any other character reads as 0, the same as 'A'.
    return 0;
}

} // namespace

QString shareCodeText(const QByteArray& bytes) {
    QString text;
    text.reserve((bytes.size() * 4 + 2) / 3);
    // Each group of up to three bytes becomes 24 bits and yields one more character than it has
    // bytes: 1 byte gives 2 characters, 2 give 3 and 3 give 4, with no padding.
    for (qsizetype at = 0; at < bytes.size(); at += 3) {
        const qsizetype inGroup = std::min<qsizetype>(3, bytes.size() - at);
        quint32 group = 0;
        for (qsizetype i = 0; i < 3; ++i)
            group = group << 8 | (i < inGroup ? quint8(bytes[at + i]) : 0u);
        for (qsizetype i = 0; i <= inGroup; ++i)
            text.append(QLatin1Char(ALPHABET[(group >> (18 - 6 * i)) & 0x3F]));
    }
    return text;
}

QByteArray shareCodeBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 3 / 4 + 1);
    for (qsizetype at = 0; at < text.size(); at += 4) {
        const qsizetype inGroup = std::min<qsizetype>(4, text.size() - at);
        quint32 group = 0;
        for (qsizetype i = 0; i < 4; ++i)
            group = group << 6 | quint32(i < inGroup ? alphabetValue(text[at + i]) : 0);
        // A final group of 1 or 2 characters gives one byte and a group of 3 gives two. This is
        // how the reader avoids failing on odd lengths.
        bytes.append(char(group >> 16));
        if (inGroup >= 3)
            bytes.append(char(group >> 8));
        if (inGroup >= 4)
            bytes.append(char(group));
    }
    return bytes;
}

QString encodeShareCode(const ShareCodeSlots& positions) {
    // The header starts zero-filled because writeBits only sets bits.
    QByteArray bytes(HEADER_BYTES, '\0');
    QByteArray curves;
    int cursor = 0;
    for (const std::optional<SharedProfile>& slot : positions) {
        if (!slot) {
            cursor += RECORD_BITS;
            continue;
        }
        const Record record = recordOf(*slot);
        writeBits(bytes, cursor, quint32(record.temperatureField), 9);
        writeBits(bytes, cursor, quint32(record.holdTime), 7);
        writeBits(bytes, cursor, quint32(record.modeField), 3);
        // Decided on the clamped field, so the blocks always match the header the decoder reads.
        if (record.modeField != CUSTOM_SHARE_INDEX)
            continue;
        const Curve points = blockPoints(slot->customCurve);
        // The count byte is at most 6, because blockPoints keeps no more than that.
        curves.append(char(points.size()));
        for (const CurvePoint& point : points)
            appendPoint(curves, point);
    }
    return shareCodeText(bytes + curves);
}

Result<QList<DecodedProfile>> decodeShareCode(QStringView text) {
    const QByteArray bytes = shareCodeBytes(text);
    // Twelve bytes take 16 characters, so any shorter text is rejected.
    if (bytes.size() < HEADER_BYTES)
        return Result<QList<DecodedProfile>>::fail(INVALID_SHARE_CODE);
    std::array<Record, SLOTS> records;
    int cursor = 0;
    int customSlots = 0;
    for (Record& record : records) {
        record.temperatureField = int(readBits(bytes, cursor, 9));
        record.holdTime = int(readBits(bytes, cursor, 7));
        record.modeField = int(readBits(bytes, cursor, 3));
        customSlots += record.modeField == CUSTOM_SHARE_INDEX ? 1 : 0;
    }
    QList<Curve> curves;
    if (customSlots > 0) {
        // No version field: the layouts are told apart by length alone. Neither fitting is not
        // an error; the profiles then come without curves.
        auto blocks = readCountedBlocks(bytes, customSlots);
        if (!blocks)
            blocks = readEarlierBlocks(bytes, customSlots);
        curves = blocks.value_or(QList<Curve>{});
    }
    QList<DecodedProfile> profiles;
    qsizetype nextCurve = 0;
    for (int i = 0; i < SLOTS; ++i) {
        const Record& record = records[i];
        std::optional<Curve> curve;
        // When neither layout fit, curves is empty and Custom profiles come back without a curve.
        // An empty block also gives no curve.
        if (record.modeField == CUSTOM_SHARE_INDEX && nextCurve < curves.size()) {
            const Curve& points = curves[nextCurve++];
            if (!points.isEmpty())
                curve = points;
        }
        if (record.isEmpty())
            continue;
        // The slot number comes from the position; the temperature is the field plus 300, so it
        // can reach 811 °F.
        profiles.append({i + 1, {record.temperatureField + TEMP_OFFSET, record.holdTime, record.modeField, curve}});
    }
    return Result<QList<DecodedProfile>>::ok(profiles);
}

} // namespace vorpin::profiles
