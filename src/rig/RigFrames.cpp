/*
 * Builds the byte frames sent to the rig. Each builder packs plain values into a payload, and
 * frame() wraps it as opcode, total length, payload and the opcode again. Curve and name writes
 * are split into a head and a tail frame of fixed size, with unused slots filled with zeros.
 * deviceNameForRig cuts a name at whole-character boundaries before the name frames are packed.
 * settingsBlockFor turns the record into a SettingsBlock, and settingsFrame turns that block into
 * a frame.
 */
#include "rig/RigFrames.h"

#include "rig/FirmwareVersion.h"
#include "rig/RigState.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <initializer_list>

namespace vorpin::rig {
namespace {

constexpr int CURVE_POINTS_PER_FRAME = 3;
constexpr int CURVE_POINT_BYTES = 5;
constexpr int NAME_HEAD_CHARS = 17;

// Wraps a payload in the frame convention.
QByteArray frame(quint8 code, const QByteArray& payload) {
    QByteArray bytes;
    bytes.reserve(payload.size() + 3);
    bytes.append(static_cast<char>(code));
    // The length counts the whole frame, including both opcodes and this byte. A one-byte payload
    // gives 4, and only the low byte of the sum is sent.
    bytes.append(static_cast<char>(lowByte(static_cast<int>(payload.size()) + 3)));
    bytes.append(payload);
    bytes.append(static_cast<char>(code));
    return bytes;
}

// Same, from values that are each cut to their low byte.
QByteArray frame(quint8 code, std::initializer_list<int> values) {
    QByteArray payload;
    payload.reserve(static_cast<qsizetype>(values.size()));
    for (int value : values)
        payload.append(static_cast<char>(lowByte(value)));
    return frame(code, payload);
}

// Writes four bytes: °F high, °F low, °C high, °C low. For example, 400 °F gives Celsius
// floor(1840 / 9) = 204, so the bytes are 0x01, 0x90, 0x00, 0xCC.
void appendTemperaturePair(QByteArray& out, int tempF) {
    const int celsius = fahrenheitToRigCelsius(tempF);
    for (int value : {highByte(tempF), lowByte(tempF), highByte(celsius), lowByte(celsius)})
        out.append(static_cast<char>(value));
}

// Always writes 1 + 3 × 5 = 16 payload bytes, so every curve frame is 19 bytes long. Points past
// the end of the curve become zeroed 5-byte slots; a 4-point curve gives a tail with one real
// point and two empty slots.
QByteArray curvePoints(int profile, const Curve& points, qsizetype first) {
    QByteArray payload;
    payload.append(static_cast<char>(lowByte(profile)));
    for (qsizetype i = first; i < first + CURVE_POINTS_PER_FRAME; ++i) {
        if (i >= points.size()) {
            payload.append(CURVE_POINT_BYTES, '\0');
            continue;
        }
        appendTemperaturePair(payload, clampTempF(points[i].tempF));
        // The hold time of a point has a single byte, so it is clamped to 0..CURVE_MAX_TIME_SECS
        // before the cast.
        payload.append(static_cast<char>(std::clamp(points[i].timeSecs, 0, profiles::CURVE_MAX_TIME_SECS)));
    }
    return payload;
}

// Returns exactly count bytes, zero-filled past the end of the name. Code points above 255 keep
// only their low byte.
QByteArray nameBytes(const QList<uint>& codePoints, qsizetype from, qsizetype count) {
    QByteArray bytes(count, '\0');
    for (qsizetype i = 0; i < count && from + i < codePoints.size(); ++i)
        bytes[i] = static_cast<char>(lowByte(static_cast<int>(codePoints[from + i])));
    return bytes;
}

} // namespace

QByteArray timeFrame(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // The year needs two bytes, high then low; month, day, hour and minute each fit in one.
    return frame(opcode::TIME,
                 {highByte(date.year()), lowByte(date.year()), date.month(), date.day(), time.hour(), time.minute()});
}

QByteArray temperatureFrame(int profile, int tempF) {
    const int limited = clampTempF(tempF);
    const int celsius = fahrenheitToRigCelsius(limited);
    return frame(opcode::TEMPERATURE,
                 {profile, highByte(limited), lowByte(limited), highByte(celsius), lowByte(celsius)});
}

QByteArray heatModeFrame(int profile, int modeCode) {
    return frame(opcode::HEAT_MODE, {profile, modeCode});
}

QByteArray holdTimeFrame(int profile, int seconds) {
    return frame(opcode::HOLD_TIME, {profile, highByte(seconds), lowByte(seconds)});
}

std::pair<QByteArray, QByteArray> curveFrames(int profile, const Curve& curve) {
    // The curve is reduced to its usable part before splitting, so both frames are built from the
    // same points.
    const Curve points = usableCurve(curve);
    return {frame(opcode::CURVE_HEAD, curvePoints(profile, points, 0)),
            frame(opcode::CURVE_TAIL, curvePoints(profile, points, CURVE_POINTS_PER_FRAME))};
}

QByteArray cleanFrame(bool start) {
    return frame(opcode::CLEAN, {start ? FLAG_ON : 0});
}

// Walks grapheme clusters and adds up the code points of each. It stops before the first cluster
// that would push the total past 29, and end stays just after the last whole cluster. For example,
// 28 letters followed by "e" plus a combining accent make 30, so the name is cut to the 28
// letters. The loop ends when toNextBoundary returns -1.
QString deviceNameForRig(const QString& name) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    int codePoints = 0;
    for (qsizetype from = 0, to = characters.toNextBoundary(); to > 0; from = to, to = characters.toNextBoundary()) {
        codePoints += static_cast<int>(QStringView(name).mid(from, to - from).toUcs4().size());
        if (codePoints > MAX_DEVICE_NAME_LENGTH)
            break;
        end = to;
    }
    return name.left(end);
}

QString typedDeviceName(const QString& typed) {
    return deviceNameForRig(typed.trimmed());
}

std::pair<QByteArray, QByteArray> nameFrames(const QString& name) {
    const QList<uint> codePoints = deviceNameForRig(name).toUcs4();
    // The head carries the first 17 code points and the tail the next 12, which together make
    // MAX_DEVICE_NAME_LENGTH.
    return {frame(opcode::NAME_HEAD, nameBytes(codePoints, 0, NAME_HEAD_CHARS)),
            frame(opcode::NAME_TAIL, nameBytes(codePoints, NAME_HEAD_CHARS, MAX_DEVICE_NAME_LENGTH - NAME_HEAD_CHARS))};
}

QByteArray settingsFrame(const SettingsBlock& block) {
    // Bytes 2, 4, 5 and 7 are fixed; the rig expects exactly these values there.
    return frame(opcode::SETTINGS,
                 {0, block.profile, 0, 1, block.lightMode, 1, block.autoShutOff,
                  block.celsius ? UNIT_CELSIUS : UNIT_FAHRENHEIT, block.heat ? FLAG_ON : 0, block.haptic ? FLAG_ON : 0,
                  std::clamp(block.extensions, 0, MAX_SESSION_EXTENSIONS), block.brightness,
                  std::clamp(block.offset, -MAX_OFFSET_F, MAX_OFFSET_F), 0, 0, 0, 0});
}

int frameProfile(const RigState& state) {
    // Profile 0 means the rig has not reported a profile yet.
    return state.profile == 0 ? 1 : state.profile;
}

SettingsBlock settingsBlockFor(const RigState& state, bool heat, std::optional<int> extensions,
                               const SettingsOverrides& overrides) {
    // Older firmware gets °F and a zero offset whatever the record says.
    const bool quickAdjust = hasQuickAdjust(firmwareDate(state.linkFirmware));
    // An override wins. Without one, the record's offset is used only while a session is heating;
    // otherwise it is 0.
    const int offset = overrides.offset.value_or(state.heating ? state.tempOffset : 0);
    return SettingsBlock{
        .profile = overrides.profile.value_or(frameProfile(state)),
        .lightMode = state.lightMode,
        .autoShutOff = state.autoShutOff,
        .celsius = quickAdjust && state.rigUnit == QLatin1String("C"),
        .heat = heat,
        .haptic = state.haptic,
        .extensions = extensions.value_or(0),
        .brightness = overrides.brightness.value_or(state.brightness),
        .offset = quickAdjust ? offset : 0,
    };
}

} // namespace vorpin::rig
