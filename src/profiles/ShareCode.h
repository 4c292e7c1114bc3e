#pragma once

#include "profiles/HeatCurve.h"
#include "runtime/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace vorpin::profiles {

// One profile as a share code carries it.
struct SharedProfile {
    int temperature = 0; // °F
    int holdTime = 0;    // s
    int modeIdx = 0;     // heat-mode share index
    std::optional<Curve> customCurve;
    friend bool operator==(const SharedProfile&, const SharedProfile&) = default;
};

struct DecodedProfile {
    int slot = 0; // 1 to 5
    SharedProfile profile;
    friend bool operator==(const DecodedProfile&, const DecodedProfile&) = default;
};

// Slots 1 to 5 in order; an empty position leaves its slot out of the code.
using ShareCodeSlots = std::array<std::optional<SharedProfile>, 5>;

inline const QString INVALID_SHARE_CODE = QStringLiteral("Invalid code");

// The code text. Fields are clamped to what the code can carry (300 to 650 °F, 0 to 90 s, share
// index 0 to 5); curve points below 250 °F are dropped and at most six are kept. A slot of
// exactly 300 °F, 0 s and Steady is all zero bits and reads back as not included.
QString encodeShareCode(const ShareCodeSlots& positions);

// The included profiles in slot order (possibly none), or "Invalid code" when the text holds
// fewer than 12 bytes. Values are not clamped: a hand-made code can yield up to 811 °F, 127 s,
// share index 7 and curve points up to 761 °F and 127 s; whoever applies them clamps.
Result<QList<DecodedProfile>> decodeShareCode(QStringView text);

// The text form: URL-safe base64 without padding. Reading never fails: a character outside
// the alphabet counts as 0 and a final group of one character still gives one byte.
QString shareCodeText(const QByteArray& bytes);
QByteArray shareCodeBytes(QStringView text);

} // namespace vorpin::profiles
