/*
 * Keeps the control screen's unit and the last JSON it showed. It recomputes that JSON whenever
 * the rig record or the hold durations change, and notifies its own observers only when the result
 * differs. Screen actions turn typed or stepped values into °F and hand them to RigControls or the
 * rig. Most are spawned as background sends, so callers do not wait on the rig.
 */
#include "rig/ControlScreenModel.h"

#include "profiles/HoldDurations.h"
#include "profiles/NumberText.h"
#include "profiles/Rounding.h"
#include "rig/ControlDecisions.h"
#include "rig/RigControls.h"
#include "runtime/Spawn.h"

#include <algorithm>

namespace vorpin::rig {

using profiles::TemperatureUnit;

namespace {

TemperatureUnit unitOf(const QString& rigUnit) {
    // Anything other than exactly "C", including an empty unit, reads as Fahrenheit.
    return rigUnit == QLatin1String("C") ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit;
}

QString letterOf(TemperatureUnit unit) {
    return unit == TemperatureUnit::Celsius ? QStringLiteral("C") : QStringLiteral("F");
}

// Drops the operation's result, for spawned sends whose outcome the screen ignores.
QCoro::Task<> send(QCoro::Task<bool> operation) {
    co_await operation;
}

} // namespace

// Members initialise in declaration order, so both observers are registered before shown_ takes
// its first snapshot.
ControlScreenModel::ControlScreenModel(RigFacade& rig, RigControls& controls, profiles::HoldDurations& holdDurations)
    : rig_(rig), controls_(controls), holdDurations_(holdDurations),
      observer_(rig.addStateObserver([this](const RigStatePatch& patch) { observe(patch); })),
      holdObserver_(holdDurations.addChangeObserver([this] { publishIfChanged(); })), shown_(toJson()) {}

ControlScreenModel::~ControlScreenModel() {
    rig_.removeStateObserver(observer_);
    holdDurations_.removeChangeObserver(holdObserver_);
}

QJsonObject ControlScreenModel::toJson() const {
    const RigState& state = rig_.getState();
    return controlDecisionsJson(state, unit_, holdDurations_.holdDuration(state.profile));
}

void ControlScreenModel::setUnit(TemperatureUnit unit) {
    unit_ = unit;
    // Only firmware with quick adjust takes the display unit; on other firmware only the screen's
    // unit changes.
    if (quickAdjustAvailable(rig_.getState()))
        spawn(send(rig_.setRigUnit(letterOf(unit))), QStringLiteral("rig display unit"));
    publishIfChanged();
}

std::optional<double> ControlScreenModel::commitTargetText(QStringView text) {
    const std::optional<double> typed = profiles::readScreenTemperature(text, unit_);
    const std::optional<int> fahrenheit = profiles::readTemperatureEntry(text, unit_);
    // Both readings must succeed. The number is returned as typed, while the °F value sent is
    // clamped to MIN_TEMP_F..MAX_TEMP_F.
    if (!typed || !fahrenheit)
        return std::nullopt;
    spawn(send(controls_.setTemperature(std::clamp(*fahrenheit, profiles::MIN_TEMP_F, profiles::MAX_TEMP_F))),
          QStringLiteral("typed target"));
    return typed;
}

QCoro::Task<bool> ControlScreenModel::stepTarget(double value) {
    // °C values are converted and °F values are saturated to int; no range limit is applied here.
    const int fahrenheit =
        unit_ == TemperatureUnit::Celsius ? profiles::celsiusToFahrenheit(value) : profiles::toIntSaturated(value);
    return controls_.setTemperature(fahrenheit);
}

void ControlScreenModel::commitHoldText(QStringView text) {
    const std::optional<double> seconds = profiles::readLeadingInteger(text);
    if (!seconds)
        return;
    const int profile = rig_.getState().profile;
    // The clamped duration is stored even while disconnected and is sent to the rig only while
    // connected.
    const int held = profiles::clampHoldDuration(*seconds);
    holdDurations_.updateHoldDuration(profile, held);
    if (rig_.getState().connected)
        spawn(send(rig_.setHoldTime(held, profile)), QStringLiteral("typed hold time"));
}

// Once the rig takes the display unit and has reported, the screen follows the rig's unit.
void ControlScreenModel::observe(const RigStatePatch& patch) {
    const RigState& state = rig_.getState();
    // Following needs quick-adjust firmware and at least one A9 report on record.
    const bool follows = quickAdjustAvailable(state) && state.a9ReceivedCount > 0;
    // The rig's unit is taken when the patch carries rigUnit or when following has just begun, so
    // a screen-side setUnit lasts until the rig reports its unit again.
    if (follows && (patch.rigUnit || !followsRig_))
        unit_ = unitOf(state.rigUnit);
    followsRig_ = follows;
    publishIfChanged();
}

void ControlScreenModel::publishIfChanged() {
    QJsonObject now = toJson();
    // Comparing with the last shown object keeps repeated patches from notifying observers twice.
    if (now == shown_)
        return;
    shown_ = std::move(now);
    changed_.notify();
}

} // namespace vorpin::rig
