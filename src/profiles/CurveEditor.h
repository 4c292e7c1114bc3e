#pragma once

#include "profiles/HeatCurve.h"
#include "profiles/TemperatureUnits.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QJsonObject>
#include <QSet>
#include <QStringView>

#include <optional>

namespace vorpin {
class KeyValueStore;
}

namespace vorpin::profiles {

inline const QString DEVICE_CURVE_KEY = QStringLiteral("switch2_device_curve");
inline const QString CURVE_LOCK_KEY = QStringLiteral("switch2_curve_lock");
inline const QString LEGACY_CURVE_COLLAPSED_KEY = QStringLiteral("switch2_curve_collapsed");

inline constexpr int CURVE_MIN_SETTLED_SPAN = 10; // a span settles on the last point, but never below this
// A drag changes the working curve up to twice a display frame and every store write waits for
// the disk (4-8 ms of the GUI thread here): the curve is written at most this often.
inline constexpr qint64 CURVE_SAVE_INTERVAL_MS = 250;

// What the control screen tells the editor about the rig.
struct CurveEditorInputs {
    int connectionKey = 0; // changes with every new connection
    int profile = 0;
    Curve deviceCurve; // the active profile's curve as the rig reported it; empty when absent
    bool disabled = true;
    TemperatureUnit unit = TemperatureUnit::Fahrenheit;
    friend bool operator==(const CurveEditorInputs&, const CurveEditorInputs&) = default;
};

// The custom curve editor's working state and its rules: the working curve (saved after every
// change, at most every CURVE_SAVE_INTERVAL_MS, and at once before it is read back or the editor
// goes away), whether the user edited it since the last connection or profile change, the selected
// point, the shape lock per profile, the panel's collapsed flag and the plot span it settled on.
// The page keeps only the drag in progress, the span animation and the text being typed.
class CurveEditor {
public:
    CurveEditor(KeyValueStore& store, Scheduler& scheduler);
    ~CurveEditor();
    CurveEditor(const CurveEditor&) = delete;
    CurveEditor& operator=(const CurveEditor&) = delete;

    // The panel appears: stored curve and lock map read again, collapsed, first point selected.
    void start();
    // A new connection or profile discards unapplied edits; a new rig curve replaces an unedited one.
    void setInputs(const CurveEditorInputs& inputs);

    void toggleCollapsed();
    // Selects a point (a row clicked again with toggle clears the selection); -1 clears it.
    void select(int index, bool toggle);
    // One pointer position of a drag of point `index`, as time and temperature under the pointer.
    // Always computed from `grabbed`, the curve when the drag began, so rounding never adds up.
    // `stretch`: the drag was recognised as a sideways pull on the last point of a locked curve.
    void drag(int index, double timeSecs, double tempF, bool stretch, const Curve& grabbed);
    void insertAt(double timeSecs, double tempF);
    void addPoint();
    void removePoint(int index);
    void typeTemperature(int index, QStringView text);
    void typeTime(int index, QStringView text);
    void toggleLock();
    // The span the plot settles on after a drag (the page animated towards it).
    void settleSpan(double seconds);
    // The capped curve to send, or nullopt while applying is not allowed.
    std::optional<Curve> curveToApply() const;

    const Curve& curve() const { return curve_; }
    std::optional<int> selected() const { return selected_; }
    bool edited() const { return edited_; }
    bool locked() const;
    bool collapsed() const { return collapsed_; }
    double settledSpan() const;
    QJsonObject toJson() const;

    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }
    void removeChangeObserver(Observers<>::Id id) { changed_.remove(id); }

private:
    void readStore();
    void reset();
    void takeDeviceCurve();
    void replaceFromRig(const Curve& next);
    void save(const Curve& curve);
    void writePendingSave();
    // Makes `next` the working curve when it differs: saved, and marked as the user's edit.
    void edit(const Curve& next);
    void selectInserted(const Curve& before);
    void changed();
    QJsonObject rowJson(int index, const QSet<int>& flagged) const;

    KeyValueStore& store_;
    Scheduler& scheduler_;
    std::optional<Curve> pendingSave_;
    Scheduler::TimerId saveTimer_ = 0;
    CurveEditorInputs inputs_;
    Curve curve_;
    bool edited_ = false;
    std::optional<int> selected_ = 0;
    QSet<int> lockedProfiles_;
    bool collapsed_ = true;
    std::optional<double> spanOverride_;
    quint64 revision_ = 0;
    Observers<> changed_;
};

} // namespace vorpin::profiles
