// Share codes as a person pastes them: any text. Input: the code text as UTF-8; the same bytes
// also go through the text form on their own.
#include "profiles/ShareCode.h"
#include "../support/FuzzSupport.h"

using namespace vorpin;
using namespace vorpin::profiles;

namespace {

constexpr int MAX_POINTS = 6;

// The bounds decodeShareCode promises for a hand-made code.
bool withinCodeRange(const DecodedProfile& decoded) {
    const SharedProfile& p = decoded.profile;
    bool ok = p.temperature >= 300 && p.temperature <= 811 && p.holdTime >= 0 && p.holdTime <= 127 && p.modeIdx >= 0 &&
              p.modeIdx <= 7;
    if (p.customCurve) {
        ok = ok && !p.customCurve->isEmpty() && p.customCurve->size() <= MAX_POINTS;
        for (const CurvePoint& point : *p.customCurve)
            ok = ok && point.tempF >= 250 && point.tempF <= 761 && point.timeSecs >= 0 && point.timeSecs <= 127;
    }
    return ok;
}

ShareCodeSlots slotsOf(const QList<DecodedProfile>& profiles) {
    ShareCodeSlots positions;
    for (const DecodedProfile& decoded : profiles)
        positions[static_cast<std::size_t>(decoded.slot - 1)] = decoded.profile;
    return positions;
}

QList<int> slotNumbers(const QList<DecodedProfile>& profiles) {
    QList<int> numbers;
    for (const DecodedProfile& decoded : profiles)
        numbers << decoded.slot;
    return numbers;
}

void checkDecoded(const QList<DecodedProfile>& profiles) {
    int previous = 0;
    for (const DecodedProfile& decoded : profiles) {
        fuzz::require(decoded.slot > previous && decoded.slot <= 5, "slots 1 to 5, in order, each once");
        fuzz::require(withinCodeRange(decoded), "decoded values within what a code can carry");
        previous = decoded.slot;
    }
    // Sharing what was imported: the encoder clamps once, after that the code is stable, and
    // clamping never drops a profile.
    const QString code = encodeShareCode(slotsOf(profiles));
    const auto again = decodeShareCode(code);
    fuzz::require(again.isOk(), "an encoded code decodes");
    fuzz::require(slotNumbers(again.value()) == slotNumbers(profiles), "re-encoding keeps every profile");
    fuzz::require(encodeShareCode(slotsOf(again.value())) == code, "a re-encoded code is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzz::require(shareCodeBytes(shareCodeText(bytes)) == bytes, "the text form keeps every byte");

    const QString text = QString::fromUtf8(bytes);
    const auto decoded = decodeShareCode(text);
    if (!decoded) {
        fuzz::require(decoded.error() == INVALID_SHARE_CODE, "a refused code says \"Invalid code\"");
        fuzz::require(shareCodeBytes(text).size() < 12, "only a code shorter than its header is refused");
        return 0;
    }
    checkDecoded(decoded.value());
    return 0;
}
