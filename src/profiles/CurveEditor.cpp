/*
 * Keeps the custom heat-curve editor's working curve and enforces its editing rules, storing the
 * curve and a lock map of profiles in the key-value store. Every action that changes the curve
 * goes through edit(), which marks it as the user's change and queues a save; curves that come
 * from the rig go through replaceFromRig(), which saves without marking the curve as edited. Saves
 * collect in pendingSave_ behind a single scheduler timer and are flushed before the store is read
 * again and when the editor is destroyed. Each state change increments revision_ and notifies
 * observers, and toJson() renders the whole panel from this state.
 */
#include "profiles/CurveEditor.h"

#include "profiles/NumberText.h"
#include "profiles/ProfileJson.h"
#include "profiles/Rounding.h"
#include "runtime/KeyValueStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>

namespace vorpin::profiles {
namespace {

// settledSpan picks the first preset that is at or above the last point's time. For example, a
// last point at 22 s gives 30, and a last point past 90 s gives CURVE_MAX_TIME_SECS.
constexpr std::array SPAN_PRESETS{10, 15, 20, 30, 45, 60, 90};

const QString VIOLATION_TEXT = QStringLiteral("Transition too fast — the device can only heat 10°F/s and cool 3°F/s.");

// Stored points, or nullopt when the text is not a list with at least one point.
std::optional<Curve> readStoredCurve(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    // A document that is not an array, a failed point read and an empty list all give nullopt, and
    // the caller then falls back to defaultCurve().
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    const auto raw = readRawPoints(DEVICE_CURVE_KEY, DEVICE_CURVE_KEY, doc.array());
    if (!doc.isArray() || !raw || raw.value().isEmpty())
        return std::nullopt;
    return normalizeCurve(raw.value());
}

// The lock map is a JSON object keyed by profile number as text. Keys that do not parse as an int,
// and values that are not true, are skipped; missing text means no profile is locked.
QSet<int> readLockMap(const std::optional<QString>& text) {
    QSet<int> locked;
    if (!text)
        return locked;
    const QJsonObject map = QJsonDocument::fromJson(text->toUtf8()).object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        const int profile = it.key().toInt(&ok);
        if (ok && it.value().toBool())
            locked.insert(profile);
    }
    return locked;
}

// Only locked profiles are written, each as "n": true, so a set of {2, 5} becomes
// {"2":true,"5":true}.
QString lockMapText(const QSet<int>& locked) {
    QJsonObject map;
    for (const int profile : locked)
        map.insert(QString::number(profile), true);
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

QString unitText(TemperatureUnit unit) {
    return unit == TemperatureUnit::Celsius ? QStringLiteral("°C") : QStringLiteral("°F");
}

// Curves always hold Fahrenheit; Celsius exists only for display.
double shownTemperature(int tempF, TemperatureUnit unit) {
    return unit == TemperatureUnit::Celsius ? fahrenheitToHalfCelsius(tempF) : tempF;
}

// The index of the first point that differs: where an insertion landed.
int firstDifference(const Curve& before, const Curve& after) {
    // std::mismatch stops at the first differing pair or at the end of the shorter list. With
    // before [0,10,20] and after [0,10,15,20] it gives 2, and a point appended at the end gives
    // the old size.
    const auto mismatch = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    return int(mismatch.second - after.begin());
}

// The grabbed point moved freely: time within its neighbours, temperature within the rates at
// that time.
Curve movePoint(const Curve& curve, int index, double timeSecs, double tempF) {
    // Bounds are computed twice. The first call, at the point's current time, gives the time
    // window; the second, at the chosen time, gives the temperature window, because reachable
    // temperatures depend on the time to the neighbours. The first point always stays at 0 s.
    const PointBounds timeRange = pointBounds(curve, index, curve[index].timeSecs);
    const int time = index == 0 ? 0 : roundClamp(timeSecs, timeRange.timeLow, timeRange.timeHigh);
    const PointBounds range = pointBounds(curve, index, time);
    QList<double> times;
    QList<double> temps;
    for (const CurvePoint& p : curve) {
        times.append(p.timeSecs);
        temps.append(p.tempF);
    }
    times[index] = time;
    temps[index] = std::clamp(roundHalfUp(tempF), range.tempLow, range.tempHigh);
    return rebuildCurve(times, temps);
}

} // namespace

// Reading the store here means curve_ is valid even before start() is called.
CurveEditor::CurveEditor(KeyValueStore& store, Scheduler& scheduler) : store_(store), scheduler_(scheduler) {
    readStore();
}

CurveEditor::~CurveEditor() {
    // Flushes a save still waiting on the timer, so an edit made within the last
    // CURVE_SAVE_INTERVAL_MS is not lost and the timer no longer points at this object.
    writePendingSave();
}

void CurveEditor::readStore() {
    // Flushing first makes the read return the latest working curve rather than an older stored
    // copy.
    writePendingSave();
    lockedProfiles_ = readLockMap(store_.get(CURVE_LOCK_KEY));
    // The legacy collapsed key is deleted on every read; the collapsed flag now lives only in
    // memory.
    store_.remove(LEGACY_CURVE_COLLAPSED_KEY);
    curve_ = readStoredCurve(store_.get(DEVICE_CURVE_KEY)).value_or(defaultCurve());
}

void CurveEditor::start() {
    readStore();
    // Clearing edited_ lets the rig's reported curve replace the working curve.
    edited_ = false;
    collapsed_ = true;
    selected_ = 0;
    spanOverride_.reset();
    // The rig's own curve wins over the stored one whenever it has reported one.
    takeDeviceCurve();
    changed();
}

void CurveEditor::setInputs(const CurveEditorInputs& inputs) {
    // The defaulted equality compares every field, so repeating the same inputs does nothing and
    // does not bump the revision.
    if (inputs == inputs_)
        return;
    const CurveEditorInputs previous = std::exchange(inputs_, inputs);
    // A new connection or profile discards the user's edits. A changed rig curve on its own
    // replaces the working curve only while it is unedited. Changes to unit or disabled only
    // notify.
    if (inputs.connectionKey != previous.connectionKey || inputs.profile != previous.profile)
        reset();
    else if (inputs.deviceCurve != previous.deviceCurve && !edited_)
        takeDeviceCurve();
    changed();
}

void CurveEditor::reset() {
    edited_ = false;
    replaceFromRig(inputs_.deviceCurve.isEmpty() ? defaultCurve() : normalizeCurve(inputs_.deviceCurve));
}

void CurveEditor::takeDeviceCurve() {
    if (!inputs_.deviceCurve.isEmpty())
        replaceFromRig(normalizeCurve(inputs_.deviceCurve));
}

void CurveEditor::replaceFromRig(const Curve& next) {
    // The store is written only when the curve really differs, but the selection and span override
    // are cleared either way.
    if (next != curve_)
        save(next);
    curve_ = next;
    selected_ = 0;
    spanOverride_.reset();
}

void CurveEditor::edit(const Curve& next) {
    // An unchanged curve neither sets edited_ nor queues a save.
    if (next == curve_)
        return;
    curve_ = next;
    edited_ = true;
    save(next);
}

void CurveEditor::save(const Curve& curve) {
    pendingSave_ = curve;
    // Only the first save starts the timer. Later saves before it fires just replace pendingSave_,
    // so twenty drag moves within 250 ms cause a single write of the latest curve.
    if (saveTimer_ == 0)
        saveTimer_ = scheduler_.callAfter(CURVE_SAVE_INTERVAL_MS, [this] { writePendingSave(); });
}

void CurveEditor::writePendingSave() {
    // Zeroing saveTimer_ lets the next save() start a new timer. Taking pendingSave_ out means a
    // second flush writes nothing.
    scheduler_.cancel(std::exchange(saveTimer_, 0));
    if (const std::optional<Curve> curve = std::exchange(pendingSave_, std::nullopt))
        store_.set(DEVICE_CURVE_KEY,
                   QString::fromUtf8(QJsonDocument(pointsJson(*curve)).toJson(QJsonDocument::Compact)));
}

void CurveEditor::changed() {
    // revision is sent in toJson, so the page can tell successive states apart.
    ++revision_;
    changed_.notify();
}

void CurveEditor::toggleCollapsed() {
    collapsed_ = !collapsed_;
    changed();
}

void CurveEditor::select(int index, bool toggle) {
    // An index outside the curve, such as -1, clears the selection, and so does clicking the
    // selected row again with toggle.
    if (!isPointIndex(curve_, index) || (toggle && selected_ == index))
        selected_.reset();
    else
        selected_ = index;
    changed();
}

void CurveEditor::drag(int index, double timeSecs, double tempF, bool stretch, const Curve& grabbed) {
    const Curve from = normalizeCurve(grabbed);
    if (inputs_.disabled || !isPointIndex(from, index))
        return;
    // index > 0 ensures that the only point of a one-point curve never counts as the last one.
    const bool last = index > 0 && index == from.size() - 1;
    // An unlocked curve moves the single point. On a locked curve, a stretch of the last point
    // goes through stretchCurve, and any other drag goes through shiftCurve keyed to the dragged
    // point and its temperature.
    if (!locked())
        edit(movePoint(from, index, timeSecs, tempF));
    else if (stretch && last)
        edit(stretchCurve(from, timeSecs));
    else
        edit(shiftCurve(from, index, tempF));
    // This notifies even when edit() changed nothing, so the page redraws from the model, for
    // example snapping a clamped drag back into place.
    changed();
}

void CurveEditor::insertAt(double timeSecs, double tempF) {
    if (inputs_.disabled || locked() || curve_.size() >= CURVE_MAX_POINTS)
        return;
    // The copy taken before the change lets selectInserted find where the new point landed.
    const Curve before = curve_;
    edit(insertPointAt(curve_, timeSecs, tempF));
    selectInserted(before);
}

void CurveEditor::addPoint() {
    if (inputs_.disabled || locked() || curve_.size() >= CURVE_MAX_POINTS)
        return;
    const Curve before = curve_;
    edit(profiles::addPoint(curve_));
    selectInserted(before);
}

void CurveEditor::selectInserted(const Curve& before) {
    if (curve_.size() > before.size())
        selected_ = firstDifference(before, curve_);
    changed();
}

void CurveEditor::removePoint(int index) {
    // The first point can never be removed, and a curve always keeps at least two points.
    if (inputs_.disabled || locked() || index <= 0 || index >= curve_.size() || curve_.size() <= 2)
        return;
    edit(profiles::removePoint(curve_, index));
    // A selection after the removed point moves down to follow the same point, and a selection on
    // the removed point moves to the one before it. For example, removing point 2 turns selection
    // 3 into 2 and selection 2 into 1.
    if (selected_ && *selected_ >= index && *selected_ > 0)
        selected_ = *selected_ - 1;
    changed();
}

void CurveEditor::typeTemperature(int index, QStringView text) {
    const std::optional<int> typed = readTemperatureEntry(text, inputs_.unit);
    if (!typed || !isPointIndex(curve_, index))
        return changed(); // the field shows the curve's value again
    if (locked()) {
        edit(shiftCurve(curve_, index, *typed));
    } else {
        const PointBounds range = pointBounds(curve_, index, curve_[index].timeSecs);
        Curve next = curve_;
        // An unlocked curve clamps the typed value into the range allowed at the point's current
        // time.
        next[index].tempF = int(roundHalfUp(std::clamp(double(*typed), range.tempLow, range.tempHigh)));
        edit(next);
    }
    changed();
}

void CurveEditor::typeTime(int index, QStringView text) {
    const std::optional<double> typed = readLeadingInteger(text);
    const bool last = index == curve_.size() - 1;
    // Point 0 has no editable time, and a locked curve accepts a typed time only for its last
    // point, which stretches the whole curve.
    if (!typed || index <= 0 || !isPointIndex(curve_, index) || inputs_.disabled || (locked() && !last))
        return changed();
    if (locked()) {
        edit(stretchCurve(curve_, *typed));
    } else {
        const PointBounds times = pointBounds(curve_, index, curve_[index].timeSecs);
        Curve next = curve_;
        next[index].timeSecs = roundClamp(*typed, times.timeLow, times.timeHigh);
        // The temperature is clamped again at the new time, because moving the point changes how
        // far it may be from its neighbours' temperatures.
        const PointBounds temps = pointBounds(next, index, next[index].timeSecs);
        next[index].tempF = int(roundHalfUp(std::clamp(double(next[index].tempF), temps.tempLow, temps.tempHigh)));
        edit(next);
    }
    changed();
}

bool CurveEditor::locked() const {
    return lockedProfiles_.contains(inputs_.profile);
}

void CurveEditor::toggleLock() {
    if (locked())
        lockedProfiles_.remove(inputs_.profile);
    else
        lockedProfiles_.insert(inputs_.profile);
    // The lock map is written straight away, without the save delay used for curves.
    store_.set(CURVE_LOCK_KEY, lockMapText(lockedProfiles_));
    changed();
}

void CurveEditor::settleSpan(double seconds) {
    // The override is limited here only to between 0 and CURVE_MAX_TIME_SECS; settledSpan later
    // raises it to the last point's time.
    spanOverride_ = std::clamp(seconds, 0.0, double(CURVE_MAX_TIME_SECS));
    changed();
}

double CurveEditor::settledSpan() const {
    const int last = curve_.isEmpty() ? 0 : curve_.last().timeSecs;
    // An override wins but never falls below the last point: an override of 20 with the last point
    // at 35 s gives 35.
    if (spanOverride_)
        return std::clamp(*spanOverride_, double(last), double(CURVE_MAX_TIME_SECS));
    const auto* preset = std::find_if(SPAN_PRESETS.begin(), SPAN_PRESETS.end(), [last](int p) { return p >= last; });
    return preset == SPAN_PRESETS.end() ? CURVE_MAX_TIME_SECS : *preset;
}

std::optional<Curve> CurveEditor::curveToApply() const {
    // Applying is refused while disabled, for an empty curve, or while any rate violation remains;
    // otherwise the curve is sent through capCurveRates.
    if (inputs_.disabled || curve_.isEmpty() || !findRateViolations(curve_).isEmpty())
        return std::nullopt;
    return capCurveRates(curve_);
}

QJsonObject CurveEditor::rowJson(int index, const QSet<int>& flagged) const {
    const CurvePoint& p = curve_[index];
    const QString unit = unitText(inputs_.unit);
    const double temp = shownTemperature(p.tempF, inputs_.unit);
    // Labels read like "350°F @ 12s", with "Start" used for point 0.
    const QString when = index == 0 ? QStringLiteral("Start") : QStringLiteral("%1s").arg(p.timeSecs);
    // The row flags follow the action guards: canRemove matches removePoint, and timeEditable
    // matches typeTime.
    return QJsonObject{
        {QStringLiteral("label"), QStringLiteral("%1%2 @ %3").arg(temp).arg(unit, when)},
        {QStringLiteral("tempText"), QString::number(temp)},
        {QStringLiteral("timeText"), QString::number(p.timeSecs)},
        {QStringLiteral("warn"), flagged.contains(index)},
        {QStringLiteral("locked"), locked() && index > 0},
        {QStringLiteral("canRemove"), !inputs_.disabled && index > 0 && curve_.size() > 2},
        {QStringLiteral("timeEditable"), !inputs_.disabled && index > 0 && (!locked() || index == curve_.size() - 1)},
    };
}

QJsonObject CurveEditor::toJson() const {
    QSet<int> flagged;
    // Each violation flags both ends of its segment, rows index and index + 1.
    for (const RateViolation& v : findRateViolations(curve_)) {
        flagged.insert(v.index);
        flagged.insert(v.index + 1);
    }
    QJsonArray rows;
    for (int i = 0; i < curve_.size(); ++i)
        rows.append(rowJson(i, flagged));
    const bool lock = locked();
    const bool violating = !flagged.isEmpty();
    // A default QJsonValue is null, so optional fields stay present in the object with a null
    // value.
    const QJsonValue none;
    // settleTarget clamps the last point's time into the range CURVE_MIN_SETTLED_SPAN to
    // CURVE_MAX_TIME_SECS, so a last point at 4 s gives 10.
    const int last = curve_.isEmpty() ? 0 : curve_.last().timeSecs;
    return QJsonObject{
        {QStringLiteral("revision"), double(revision_)},
        {QStringLiteral("collapsed"), collapsed_},
        {QStringLiteral("disabled"), inputs_.disabled},
        {QStringLiteral("locked"), lock},
        {QStringLiteral("lockTitle"),
         lock ? QStringLiteral("Curve shape locked: tap to unlock") : QStringLiteral("Lock curve shape")},
        {QStringLiteral("unit"), unitText(inputs_.unit)},
        {QStringLiteral("points"), pointsJson(curve_)},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("selected"), selected_ ? QJsonValue(*selected_) : none},
        {QStringLiteral("violationText"), violating ? QJsonValue(VIOLATION_TEXT) : none},
        {QStringLiteral("canAdd"), !inputs_.disabled && !lock && curve_.size() < CURVE_MAX_POINTS},
        {QStringLiteral("addTitle"), lock ? QJsonValue(QStringLiteral("Unlock the curve shape to add points")) : none},
        {QStringLiteral("canInsert"), !inputs_.disabled && !lock && curve_.size() < CURVE_MAX_POINTS},
        {QStringLiteral("canApply"), curveToApply().has_value()},
        {QStringLiteral("applyTitle"),
         violating ? QJsonValue(QStringLiteral("Fix rate violations before applying")) : none},
        {QStringLiteral("settledSpan"), settledSpan()},
        {QStringLiteral("settleTarget"), std::clamp(last, CURVE_MIN_SETTLED_SPAN, CURVE_MAX_TIME_SECS)},
        {QStringLiteral("axis"), QJsonObject{{QStringLiteral("minTempF"), MIN_TEMP_F},
                                             {QStringLiteral("maxTempF"), MAX_TEMP_F},
                                             {QStringLiteral("maxSpan"), CURVE_MAX_TIME_SECS}}},
    };
}

} // namespace vorpin::profiles
