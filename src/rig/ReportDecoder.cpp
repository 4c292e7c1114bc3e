/*
 * Turns one raw rig report into a DecodedReport. parseReport yields a variant, and the Decoder
 * visitor holds the context and the state before the report; it builds a RigStatePatch and profile
 * facts for each report kind. Status reports are clamped to their ranges, then four steps each
 * fill part of the patch. Recent commands in the echo stamps make those steps keep the current
 * state instead of report values that may predate the command. Profile maps are copied only when
 * an entry changes, and nothing is mutated; the caller applies the patch.
 */
#include "rig/ReportDecoder.h"

#include "profiles/HeatModes.h"
#include "profiles/TemperatureUnits.h"
#include "rig/FirmwareVersion.h"
#include "rig/RigEncoding.h"
#include "rig/RigLimits.h"

#include <algorithm>

namespace vorpin::rig {
namespace {

using profiles::MAX_HOLD_TIME_SECS;

// A usage report whose favourite temperature lies outside 200 to 700 °F is dropped as a whole.
constexpr int MIN_STATS_TEMP_F = 200;
constexpr int MAX_STATS_TEMP_F = 700;

constexpr int MAX_PERCENT = 100; // battery and brightness

// Values the rig sends are clamped to their ranges: the profile byte always names one of the
// five profiles, battery and brightness are percentages.
StatusReport withinRanges(StatusReport r) {
    // A battery of 120 becomes 100. An out-of-range profile becomes FIRST_PROFILE or LAST_PROFILE,
    // so later map lookups see only valid profiles.
    r.profile = std::clamp(r.profile, FIRST_PROFILE, LAST_PROFILE);
    r.battery = std::clamp(r.battery, 0, MAX_PERCENT);
    if (r.brightness)
        r.brightness = std::clamp(*r.brightness, 0, MAX_PERCENT);
    return r;
}

// The map with one entry set; shares the original when the entry already has that value.
ProfileValues withEntry(const ProfileValues& map, int profile, int value) {
    auto it = map.constFind(profile);
    if (it != map.constEnd() && *it == value)
        return map;
    // Copying before the insert leaves the state's own map untouched.
    ProfileValues changed = map;
    changed.insert(profile, value);
    return changed;
}

// A missing key yields the fallback. Callers pass 0 or an empty curve to mean that nothing is
// known.
template <class T> T valueOr(const QMap<int, T>& map, int key, T fallback) {
    auto it = map.constFind(key);
    return it == map.constEnd() ? fallback : *it;
}

class Decoder {
public:
    // Only references are held, so the context and its state must outlive the visitor;
    // decodeReport uses it within one call.
    explicit Decoder(const DecoderContext& context) : c_(context), s_(context.state) {}

    // An unparsed report yields an empty result.
    DecodedReport operator()(std::monostate) const { return {}; }
    DecodedReport operator()(const StatusReport& r) const;
    DecodedReport operator()(const ProfileTempReport& r) const;
    DecodedReport operator()(const ProfileModeReport& r) const;
    DecodedReport operator()(const HoldTimeReport& r) const;
    DecodedReport operator()(const UsageStatsReport& r) const;
    DecodedReport operator()(const TotalTimeReport& r) const;
    DecodedReport operator()(const CurveReport& r) const;
    DecodedReport operator()(const SerialReport& r) const;

private:
    bool within(const Stamp& stamp, qint64 windowMs) const { return stamp.within(c_.nowMs, windowMs); }
    bool hold() const { return s_.holdActive; }
    void statusSettings(const StatusReport& r, bool echo, RigStatePatch& p) const;
    void statusTemperature(const StatusReport& r, bool echo, RigStatePatch& p) const;
    void statusSession(const StatusReport& r, RigStatePatch& p) const;
    void statusProfileAndMode(const StatusReport& r, RigStatePatch& p) const;

    const DecoderContext& c_;
    const RigState& s_;
};

// Steps 3 and 9: device settings, unless the report may still predate a change just sent.
void Decoder::statusSettings(const StatusReport& r, bool echo, RigStatePatch& p) const {
    // Inside the settings echo window all three keep the current state, since the rig may still
    // report values from before the write.
    p.lightMode = echo ? s_.lightMode : r.lightMode;
    p.autoShutOff = echo ? s_.autoShutOff : r.autoShutOff;
    p.haptic = echo ? s_.haptic : r.haptic;
    // Brightness is also kept in stealth mode and when the report carries none.
    const bool takeBrightness = !c_.stealthMode && !echo && r.brightness;
    p.brightness = takeBrightness ? *r.brightness : s_.brightness;
}

// Steps 4 to 7: temperature, display unit and offset, as far as the firmware understands them.
void Decoder::statusTemperature(const StatusReport& r, bool echo, RigStatePatch& p) const {
    const std::optional<int> date = firmwareDate(s_.linkFirmware);
    const bool gate = hasQuickAdjust(date);
    // A Celsius reading is converted to Fahrenheit when the firmware is unknown or has quick
    // adjust. A zero temperature, or a reading from firmware known to lack quick adjust, is passed
    // on as is.
    const bool convert = r.celsius && r.temperature > 0 && (!date || gate);
    p.temperature = convert ? profiles::celsiusToFahrenheit(r.temperature) : r.temperature;
    // Firmware without quick adjust has no display unit or offset: the unit is forced to F and the
    // offset to 0.
    if (!gate)
        p.rigUnit = QStringLiteral("F");
    else
        p.rigUnit = echo ? s_.rigUnit : (r.celsius ? QStringLiteral("C") : QStringLiteral("F"));
    if (!gate)
        p.tempOffset = 0;
    else
        p.tempOffset = within(c_.stamps.lastNudgeAt, NUDGE_ECHO_MS) ? s_.tempOffset : r.offset;
}

// Steps 8, 10 and 11: the running session.
void Decoder::statusSession(const StatusReport& r, RigStatePatch& p) const {
    p.battery = r.battery;
    p.charging = r.charging;
    const bool recentStart = within(c_.stamps.lastStartAt, CMD_COOLDOWN);
    const bool recentStop = within(c_.stamps.lastStopAt, CMD_COOLDOWN);
    const bool recentAddTime = within(c_.stamps.lastAddTimeAt, CMD_COOLDOWN);
    // Within CMD_COOLDOWN of a start or an added time the session counts as heating even if the
    // report says not, and after a stop it counts as not heating. Otherwise the rig's flag wins.
    if (!r.heating && (recentStart || recentAddTime))
        p.heating = true;
    else if (r.heating && recentStop)
        p.heating = false;
    else
        p.heating = r.heating;
    if (recentAddTime)
        return; // the extension just granted is not in this report yet
    p.countdown = r.countdown;
    p.sessionExtend = r.extensions;
    // Only sets the flag on a false-to-true change. It is cleared again at a heating start edge.
    if (r.countdown >= SESSION_CEILING_SECS && !s_.sessionMaxReached)
        p.sessionMaxReached = true;
}

// Step 12: the profile the rig is on and the mode it reports for it.
void Decoder::statusProfileAndMode(const StatusReport& r, RigStatePatch& p) const {
    const bool modeRecent = within(c_.stamps.modeChangedAt, MODE_CHANGE_WINDOW_MS);
    const bool profileRecent = within(c_.stamps.profileChangedAt, PROFILE_CHANGE_WINDOW_MS);
    const bool sameProfile = r.profile == s_.profile;
    // When this returns, nothing of step 12 is applied, not even the reported mode or profile.
    if (profileRecent && !sameProfile)
        return; // the rig has not switched to the profile just chosen yet
    // A mode code known to heatModeByCode is recorded for the reported profile. It becomes the
    // live heatMode only when the rig stayed on the current profile and no hold is active.
    if (!modeRecent && profiles::heatModeByCode(r.heatMode) != nullptr) {
        p.profileModes = withEntry(s_.profileModes, r.profile, r.heatMode);
        if (!hold() && sameProfile)
            p.heatMode = r.heatMode;
    } else if (!modeRecent && !hold() && sameProfile) {
        if (const int stored = valueOr(s_.profileModes, r.profile, 0); stored != 0)
            p.heatMode = stored;
    }
    p.profile = r.profile;
    // On a profile switch without a hold, the target temperature and curve come from what is
    // stored for the new profile. A missing curve clears the live one, and a missing temperature
    // keeps the current target.
    if (!sameProfile && !hold()) {
        if (const int target = valueOr(s_.profileTemps, r.profile, 0); target != 0)
            p.targetTemp = target;
        p.customCurve = valueOr(s_.profileCustomCurves, r.profile, Curve{});
    }
}

DecodedReport Decoder::operator()(const StatusReport& reported) const {
    const StatusReport r = withinRanges(reported);
    DecodedReport out;
    out.statusReport = true;
    RigStatePatch& p = out.patch;
    // An echo needs an earlier status report on this link, so the first status report of a link
    // applies its settings.
    const bool echo = c_.settingsReceived && within(c_.stamps.lastSettingsAt, SETTINGS_ECHO_MS);
    // The count is based on the state before the report, so each status report raises it by one.
    p.a9ReceivedCount = s_.a9ReceivedCount + 1;
    p.connected = true;
    statusSettings(r, echo, p);
    statusTemperature(r, echo, p);
    statusSession(r, p);
    statusProfileAndMode(r, p);

    // Facts carry the reported mode even when an echo window kept it out of the patch.
    if (profiles::heatModeByCode(r.heatMode) != nullptr)
        out.facts = ProfileFacts{r.profile, std::nullopt, r.heatMode, std::nullopt};
    out.reportedHeating = r.heating;
    // Edges come from the previous report's flag, not from the patched heating, so the cooldown
    // overrides above never create an edge.
    out.startEdge = !c_.prevHeating && r.heating;
    out.endEdge = c_.prevHeating && !r.heating;
    if (out.startEdge) {
        p.sessionExtend = 0;
        p.sessionMaxReached = false;
        // The allowed extensions are based on the profile's hold time, or on the reported
        // countdown when no hold time is known.
        const int holdTime = s_.holdTime != 0 ? s_.holdTime : r.countdown;
        p.maxExtensions = extensionsAllowed(holdTime);
    }
    return out;
}

DecodedReport Decoder::operator()(const ProfileTempReport& r) const {
    DecodedReport out;
    out.facts = ProfileFacts{r.profile, r.tempF, std::nullopt, std::nullopt};
    // Every temperature report counts toward the five reports the loading overlay waits for, even
    // a repeat of a known value.
    out.patch.profileTemps = withEntry(s_.profileTemps, r.profile, r.tempF);
    out.patch.a3ReceivedCount = s_.a3ReceivedCount + 1;
    out.patch.linkA3 = s_.linkA3 + 1;
    if (r.profile == s_.profile && !hold())
        out.patch.targetTemp = r.tempF;
    return out;
}

DecodedReport Decoder::operator()(const ProfileModeReport& r) const {
    DecodedReport out;
    // A profile number outside the valid set produces nothing, not even facts.
    if (!isProfileNumber(r.profile))
        return out;
    out.facts = ProfileFacts{r.profile, std::nullopt, r.modeCode, std::nullopt};
    // Inside the mode-change window only facts are reported, and the record is left alone.
    if (within(c_.stamps.modeChangedAt, MODE_CHANGE_WINDOW_MS))
        return out;
    out.patch.profileModes = withEntry(s_.profileModes, r.profile, r.modeCode);
    if (r.profile == s_.profile && !hold())
        out.patch.heatMode = r.modeCode;
    return out;
}

// A profile written with hold time 0 reports 0: that confirms the write, but the record keeps
// only hold times of 1 to 90 s.
DecodedReport Decoder::operator()(const HoldTimeReport& r) const {
    DecodedReport out;
    // Hold times over MAX_HOLD_TIME_SECS are rejected with no facts.
    if (!isProfileNumber(r.profile) || r.seconds > MAX_HOLD_TIME_SECS)
        return out;
    out.facts = ProfileFacts{r.profile, std::nullopt, std::nullopt, r.seconds};
    if (r.seconds < 1)
        return out;
    out.patch.profileHoldTimes = withEntry(s_.profileHoldTimes, r.profile, r.seconds);
    if (r.profile == s_.profile)
        out.patch.holdTime = r.seconds;
    return out;
}

DecodedReport Decoder::operator()(const UsageStatsReport& r) const {
    DecodedReport out;
    // Stats need a favourite temperature in range and at least one heating cycle. totalTimeSeconds
    // is carried over from the previous stats because it arrives in its own report.
    if (r.favoriteTempF < MIN_STATS_TEMP_F || r.favoriteTempF > MAX_STATS_TEMP_F || r.totalHeatingCycles <= 0)
        return out;
    out.patch.stats = RigStats{r.favoriteTempF,
                               r.totalHeatingCycles,
                               r.mostCyclesInADay,
                               r.totalChargeCycles,
                               r.favoriteHeatingProfile,
                               r.favoriteHoldTime,
                               s_.stats ? s_.stats->totalTimeSeconds : 0};
    return out;
}

DecodedReport Decoder::operator()(const TotalTimeReport& r) const {
    DecodedReport out;
    if (r.totalTimeSeconds <= 0)
        return out;
    // With no stats yet, a default RigStats carries the total time until a usage report fills in
    // the rest.
    RigStats stats = s_.stats.value_or(RigStats{});
    stats.totalTimeSeconds = r.totalTimeSeconds;
    out.patch.stats = stats;
    return out;
}

DecodedReport Decoder::operator()(const CurveReport& r) const {
    Curve valid;
    for (const CurvePoint& point : r.points) {
        // Points outside the temperature limits or past the curve time limit are dropped, so the
        // stored curve can come out shorter than sent.
        if (point.tempF >= MIN_TEMP_F && point.tempF <= MAX_TEMP_F && point.timeSecs <= profiles::CURVE_MAX_TIME_SECS)
            valid.append(point);
    }
    const Curve present = valueOr(s_.profileCustomCurves, r.profile, Curve{});
    // A curve arrives in two parts. Example: with present [a,b,c,d,e], a head [x,y,z] gives
    // [x,y,z,d,e] and a tail [p,q] gives [a,b,c,p,q]. With fewer than three present points, the
    // tail keeps all of them.
    const Curve curve = r.tail ? present.first(std::min<qsizetype>(3, present.size())) + valid : valid + present.mid(3);
    DecodedReport out;
    // Unlike withEntry, this inserts every time, so each curve report sets profileCustomCurves in
    // the patch.
    ProfileCurves curves = s_.profileCustomCurves;
    curves.insert(r.profile, curve);
    out.patch.profileCustomCurves = std::move(curves);
    if (r.profile == s_.profile)
        out.patch.customCurve = curve;
    return out;
}

DecodedReport Decoder::operator()(const SerialReport& r) const {
    DecodedReport out;
    QString serial = cleanRigText(r.text);
    // A serial that cleans to empty is ignored entirely.
    if (serial.isEmpty())
        return out;
    out.patch.linkSerial = serial;
    out.serial = std::move(serial);
    return out;
}

} // namespace

// A report that parses to no known kind reaches the monostate overload and gives an empty result.
DecodedReport decodeReport(QByteArrayView bytes, const DecoderContext& context) {
    return std::visit(Decoder(context), parseReport(bytes));
}

} // namespace vorpin::rig
