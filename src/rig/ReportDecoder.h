#pragma once

#include "rig/EchoWindows.h"
#include "rig/RigReports.h"
#include "rig/RigState.h"

#include <QByteArrayView>

#include <optional>

namespace vorpin::rig {

// What the decoder needs to know besides the report.
struct DecoderContext {
    const RigState& state; // before this report
    qint64 nowMs = 0;
    const EchoStamps& stamps;
    bool settingsReceived = false; // a status report already arrived on this link
    bool prevHeating = false;      // heating flag of the previous status report
    bool stealthMode = false;
};

// What the rig itself said about one profile, whatever the echo windows let into the record.
struct ProfileFacts {
    int profile = 0;
    std::optional<int> tempF;
    std::optional<int> modeCode;
    std::optional<int> holdTime;
};

// The effect of one report. The decoder itself changes nothing; the controller applies this.
struct DecodedReport {
    RigStatePatch patch;           // published with one update when not empty
    bool statusReport = false;     // a status report: settings are now known
    bool reportedHeating = false;  // status only: the rig's own heating flag
    bool startEdge = false;        // status only: heating began
    bool endEdge = false;          // status only: heating ended
    std::optional<QString> serial; // serial report: the cleaned serial number
    std::optional<ProfileFacts> facts;
};

// Decodes one report of any length and content; a report that is short, malformed, unknown
// or suppressed by an echo window gives an empty result.
DecodedReport decodeReport(QByteArrayView bytes, const DecoderContext& context);

} // namespace vorpin::rig
