// Reports from the rig, any bytes, through the decoder into the state record, the way the
// controller applies them: each decoded patch is merged before the next report is decoded.
//
// Input: flags, a firmware text, then reports.
//   flags      bit 0 stealth mode, bit 1 hold active, bits 2-4 the profile the record starts on
//   firmware   a length byte and that many bytes, cleaned like the text the rig sends
//   report     a control byte, a length byte and that many bytes of report. The control byte's
//              bits 4-7 advance the clock by that many times 128 ms, then bits 0-3 say what
//              happened just before the report: 1 to 7 mark an echo stamp, 8 toggles the hold,
//              anything else nothing.
#include "rig/ReportDecoder.h"
#include "../support/FuzzSupport.h"
#include "rig/RigEncoding.h"

#include <QJsonDocument>

#include <array>
#include <memory>

using namespace vorpin;
using namespace vorpin::rig;

namespace {

constexpr std::array<Stamp EchoStamps::*, 7> STAMPS = {
    &EchoStamps::lastStartAt, &EchoStamps::lastStopAt,    &EchoStamps::lastAddTimeAt,    &EchoStamps::lastSettingsAt,
    &EchoStamps::lastNudgeAt, &EchoStamps::modeChangedAt, &EchoStamps::profileChangedAt,
};
constexpr int TOGGLE_HOLD = 8;
constexpr qint64 CLOCK_STEP_MS = 128;

// The page receives the record as text written directly; it must say what the JSON object says.
void requireSameJsonForms(const RigStatePatch& patch) {
    QJsonParseError error{};
    const QJsonDocument text = QJsonDocument::fromJson(toJsonText(patch), &error);
    fuzz::require(error.error == QJsonParseError::NoError && text.isObject(), "the state text is a JSON object");
    fuzz::require(text.object() == toJson(patch), "the state text and the state object agree");
}

class Link {
public:
    Link(quint8 flags, QByteArrayView firmware) : stealth_(flags & 1) {
        state_.connected = true;
        state_.holdActive = flags & 2;
        state_.profile = (flags >> 2) & 7;
        if (QString text = cleanRigText(firmware); !text.isEmpty())
            state_.linkFirmware = std::move(text);
    }

    void receive(quint8 control, QByteArrayView report) {
        nowMs_ += (control >> 4) * CLOCK_STEP_MS;
        if (const int event = control & 0x0F; event == TOGGLE_HOLD)
            state_.holdActive = !state_.holdActive;
        else if (event >= 1 && event <= static_cast<int>(STAMPS.size()))
            (stamps_.*STAMPS[static_cast<std::size_t>(event - 1)]).mark(nowMs_);

        // A buffer of exactly the report's size, so a read past its end is caught.
        const auto size = static_cast<std::size_t>(report.size());
        const std::unique_ptr<char[]> exact(new char[size ? size : 1]);
        std::copy(report.begin(), report.end(), exact.get());
        const DecoderContext context{state_, nowMs_, stamps_, settingsReceived_, prevHeating_, stealth_};
        const DecodedReport decoded = decodeReport(QByteArrayView(exact.get(), report.size()), context);

        requireSameJsonForms(decoded.patch);
        fuzz::require(!decoded.serial || decoded.patch.linkSerial == decoded.serial, "a serial lands in the record");
        merge(state_, decoded.patch);
        if (decoded.statusReport) {
            settingsReceived_ = true;
            prevHeating_ = decoded.reportedHeating;
        }
    }

    const RigState& state() const { return state_; }

private:
    RigState state_ = initialState;
    EchoStamps stamps_;
    qint64 nowMs_ = 0;
    bool settingsReceived_ = false;
    bool prevHeating_ = false;
    bool stealth_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const quint8 flags = in.byte();
    const QByteArrayView firmware = in.take(in.byte());
    Link link(flags, firmware);
    while (!in.empty()) {
        const quint8 control = in.byte();
        link.receive(control, in.take(in.byte()));
    }
    requireSameJsonForms(fullPatch(link.state()));
    return 0;
}
