// The curve editor's working state: what it starts from, when the rig's curve replaces the
// user's work, every editing action with the shape lock on and off, and what it tells the page.
#include "profiles/CurveEditor.h"
#include "profiles/TestPrinters.h"
#include "runtime/KeyValueStore.h"
#include "runtime/VirtualScheduler.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::profiles;

namespace {

// DEFAULT is what the editor falls back to when nothing usable is stored; THREE is the curve most
// tests edit.
const Curve DEFAULT{{400, 0}, {450, 15}};
const Curve THREE{{400, 0}, {450, 20}, {500, 40}};

// Writes a curve as the compact JSON list the editor keeps under DEVICE_CURVE_KEY; stored() reads
// that list back.
QString curveText(const Curve& curve) {
    QJsonArray list;
    for (const CurvePoint& p : curve)
        list.append(QJsonObject{{QStringLiteral("tempF"), p.tempF}, {QStringLiteral("timeSecs"), p.timeSecs}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

class CurveEditorTest : public ::testing::Test {
protected:
    KeyValueStore store;
    VirtualScheduler clock;
    // Optional, so open() can build a fresh editor each time and a test can destroy it to check
    // what it saves on the way out.
    std::optional<CurveEditor> editor;
    // The inputs that tests change field by field and pass to setInputs().
    CurveEditorInputs inputs{.connectionKey = 1, .profile = 1, .deviceCurve = {}, .disabled = false};

    // A connected rig whose active profile 1 has reported `device`, with `working` stored.
    // The first connection resets the editor; the panel then opens on `working` as stored.
    void open(const Curve& working, const Curve& device = {}) {
        // emplace destroys any earlier editor first, and with it any save that editor still had
        // waiting.
        editor.emplace(store, clock);
        inputs.deviceCurve = device;
        editor->setInputs(inputs);
        // Lets any save caused by the first connection reach the store before `working` is
        // written, so start() reads `working`.
        clock.advance(CURVE_SAVE_INTERVAL_MS);
        store.set(DEVICE_CURVE_KEY, curveText(working));
        editor->start();
    }
    // toggleLock() flips the lock, so it is only called when the lock differs from the one wanted.
    void setLocked(bool locked) {
        if (editor->locked() != locked)
            editor->toggleLock();
    }
    void lock() { setLocked(true); }
    // A missing or unreadable stored value gives an empty curve.
    Curve stored() const {
        Curve curve;
        for (const QJsonValue& v : QJsonDocument::fromJson(store.value(DEVICE_CURVE_KEY).toUtf8()).array())
            curve.append({v[QStringLiteral("tempF")].toInt(), v[QStringLiteral("timeSecs")].toInt()});
        return curve;
    }
    QJsonObject state() const { return editor->toJson(); }
};

// Unusable stored values fall back to DEFAULT, and the first point's time is forced to 0, so 300
// °F at 5 s becomes 300 °F at 0 s; every case starts collapsed, with the first point selected.
TEST_F(CurveEditorTest, StartsFromTheStoredCurveOrTheDefault) {
    struct Case {
        const char* what;
        std::optional<QString> stored;
        Curve expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, DEFAULT},
        {"not JSON", QStringLiteral("{oops"), DEFAULT},
        {"an empty list", QStringLiteral("[]"), DEFAULT},
        {"an object", QStringLiteral("{\"tempF\":300}"), DEFAULT},
        {"points normalised", QStringLiteral("[{\"tempF\":300,\"timeSecs\":5},{\"tempF\":310,\"timeSecs\":5}]"),
         Curve{{300, 0}, {310, 5}}},
        {"a stored curve", curveText(THREE), THREE},
    };
    for (const Case& c : cases) {
        // A fresh store per case, so no case sees another's curve.
        KeyValueStore fresh;
        if (c.stored)
            fresh.set(DEVICE_CURVE_KEY, *c.stored);
        // Even with the legacy collapsed key present, the editor starts collapsed and deletes that
        // key.
        fresh.set(LEGACY_CURVE_COLLAPSED_KEY, QStringLiteral("0"));
        CurveEditor e(fresh, clock);
        e.start();
        EXPECT_EQ(e.curve(), c.expected) << c.what;
        EXPECT_TRUE(e.collapsed()) << c.what;
        EXPECT_EQ(e.selected(), 0) << c.what;
        EXPECT_FALSE(fresh.get(LEGACY_CURVE_COLLAPSED_KEY)) << c.what;
    }
}

TEST_F(CurveEditorTest, TheRigsCurveReplacesOnlyUneditedWork) {
    open(THREE, DEFAULT);
    EXPECT_EQ(editor->curve(), DEFAULT) << "a reported curve wins over the stored one at start";

    inputs.deviceCurve = THREE;
    editor->setInputs(inputs);
    EXPECT_EQ(editor->curve(), THREE) << "unedited: a new report replaces the curve";

    // Dragging the middle point marks the curve as edited.
    editor->drag(1, 20, 480, false, THREE);
    const Curve edited = editor->curve();
    ASSERT_NE(edited, THREE);
    // Saving waits for the save interval; after it the edit is in the store.
    clock.advance(CURVE_SAVE_INTERVAL_MS);
    EXPECT_EQ(stored(), edited) << "every change is saved";

    inputs.deviceCurve = DEFAULT;
    editor->setInputs(inputs);
    EXPECT_EQ(editor->curve(), edited) << "edited: reports leave the user's work alone";

    // Applying returns the curve, but later reports still do not replace it.
    ASSERT_TRUE(editor->curveToApply());
    inputs.deviceCurve = THREE;
    editor->setInputs(inputs);
    EXPECT_EQ(editor->curve(), edited) << "also after applying";
}

TEST_F(CurveEditorTest, ANewConnectionOrProfileDiscardsEdits) {
    struct Case {
        const char* what;
        int connectionKey;
        int profile;
        Curve device;
        Curve expected;
    };
    const Case cases[] = {
        {"new profile with a curve", 1, 2, THREE, THREE},
        {"new profile without one", 1, 2, {}, DEFAULT},
        {"reconnected", 2, 1, THREE, THREE},
    };
    for (const Case& c : cases) {
        // Each case reopens on THREE with no reported curve, and resets the inputs the previous
        // case changed.
        open(THREE, {});
        inputs = {.connectionKey = 1, .profile = 1, .deviceCurve = {}, .disabled = false};
        editor->setInputs(inputs);
        editor->addPoint();
        // An 80 s span override, which the new connection or profile must also clear.
        editor->settleSpan(80);
        ASSERT_TRUE(editor->edited());
        inputs.connectionKey = c.connectionKey;
        inputs.profile = c.profile;
        inputs.deviceCurve = c.device;
        editor->setInputs(inputs);
        EXPECT_EQ(editor->curve(), c.expected) << c.what;
        EXPECT_FALSE(editor->edited()) << c.what;
        EXPECT_EQ(editor->selected(), 0) << c.what;
        // With the override gone, the span settles from the curve: DEFAULT ends at 15 s and
        // settles at 15, and THREE ends at 40 s and settles at 45.
        EXPECT_EQ(editor->settledSpan(), c.expected.size() == 2 ? 15 : 45) << c.what << ": span override cleared";
    }
}

// Each drag passes THREE as the grabbed curve, and temperatures may rise at most 10 °F/s and fall
// at most 3 °F/s: a middle point dragged to 60 s stops at 39 s, one second before the last point,
// and its 450 °F rises to 490 °F so that 500 °F can follow a second later; dragged to 5 s at 640
// °F it stays at 400 + 5 × 10 = 450 °F.
TEST_F(CurveEditorTest, DragsFollowTheLockAndTheRates) {
    struct Case {
        const char* what;
        bool locked;
        int index;
        double time;
        double temp;
        bool stretch;
        Curve expected;
    };
    // When locked, moving a point shifts every temperature by the same amount and keeps the times,
    // and the shift stops when the hottest point reaches 650 °F (500 + 150); only the last point
    // with stretch scales the times, so 40 s to 60 s turns the middle 20 s into 30 s.
    const Case cases[] = {
        {"free: time and temperature rounded", false, 1, 24.6, 470.4, false, {{400, 0}, {470, 25}, {500, 40}}},
        {"free: time kept 1 s from the next point, temperature within its rates",
         false,
         1,
         60,
         450,
         false,
         {{400, 0}, {490, 39}, {500, 40}}},
        {"free: no hotter than the rise allows", false, 1, 5, 640, false, {{400, 0}, {450, 5}, {500, 40}}},
        {"free: the first point stays at 0", false, 0, 12, 380, false, {{380, 0}, {450, 20}, {500, 40}}},
        {"free: the last point up to 90 s", false, 2, 140, 500, false, {{400, 0}, {450, 20}, {500, 90}}},
        {"locked middle point: whole curve shifted, times kept",
         true,
         1,
         35,
         500,
         false,
         {{450, 0}, {500, 20}, {550, 40}}},
        {"locked: shift stops at 650", true, 1, 20, 640, false, {{550, 0}, {600, 20}, {650, 40}}},
        {"locked last point pulled sideways: stretched", true, 2, 60, 900, true, {{400, 0}, {450, 30}, {500, 60}}},
        {"locked last point pulled up: shifted", true, 2, 60, 520, false, {{420, 0}, {470, 20}, {520, 40}}},
        {"stretch asked for a middle point: shifted", true, 1, 60, 470, true, {{420, 0}, {470, 20}, {520, 40}}},
    };
    for (const Case& c : cases) {
        open(THREE);
        setLocked(c.locked);
        editor->drag(c.index, c.time, c.temp, c.stretch, THREE);
        EXPECT_EQ(editor->curve(), c.expected) << c.what;
        // Every drag case leaves the editor marked as edited.
        EXPECT_TRUE(editor->edited()) << c.what;
    }
}

TEST_F(CurveEditorTest, EveryDragMoveStartsFromTheGrabbedCurve) {
    open(THREE);
    lock();
    // Stretching the previous result step by step would creep to 27 s for the middle point.
    for (double end = 41; end <= 47; end += 1)
        editor->drag(2, end, 0, true, THREE);
    // The end at 47 s scales the middle 20 s by 47/40 to 23.5 s, which is rounded to 24.
    EXPECT_EQ(editor->curve(), (Curve{{400, 0}, {450, 24}, {500, 47}}));
}

// While disabled every edit is ignored, nothing counts as edited or ready to apply, and the
// published state offers no adding, applying or removing.
TEST_F(CurveEditorTest, NothingChangesWhileDisabled) {
    open(THREE);
    inputs.disabled = true;
    editor->setInputs(inputs);
    editor->drag(1, 10, 420, false, THREE);
    editor->insertAt(30, 420);
    editor->addPoint();
    editor->removePoint(1);
    editor->typeTime(1, u"25");
    EXPECT_EQ(editor->curve(), THREE);
    EXPECT_FALSE(editor->edited());
    EXPECT_FALSE(editor->curveToApply());
    const QJsonObject s = state();
    EXPECT_FALSE(s[QStringLiteral("canAdd")].toBool());
    EXPECT_FALSE(s[QStringLiteral("canApply")].toBool());
    EXPECT_FALSE(s[QStringLiteral("rows")][1][QStringLiteral("canRemove")].toBool());
}

TEST_F(CurveEditorTest, InsertingAddingAndRemovingMoveTheSelection) {
    open(THREE);
    // Time and temperature are rounded (30.4 s to 30, 471.6 °F to 472), and the new point, at
    // index 2, becomes the selection.
    editor->insertAt(30.4, 471.6);
    EXPECT_EQ(editor->curve(), (Curve{{400, 0}, {450, 20}, {472, 30}, {500, 40}}));
    EXPECT_EQ(editor->selected(), 2);

    editor->addPoint(); // tail gap 50 s
    EXPECT_EQ(editor->curve().last(), (CurvePoint{500, 65}));
    // The appended point is selected.
    EXPECT_EQ(editor->selected(), 4);

    editor->removePoint(2);
    // The point inserted at index 2 is gone.
    EXPECT_EQ(editor->curve(), (Curve{{400, 0}, {450, 20}, {500, 40}, {500, 65}}));
    EXPECT_EQ(editor->selected(), 3) << "a selection after the removed point moves back";

    open(DEFAULT);
    // DEFAULT has only two points, so removing either one is refused.
    editor->removePoint(1);
    EXPECT_EQ(editor->curve(), DEFAULT) << "never below two points";
    editor->removePoint(0);
    EXPECT_EQ(editor->curve(), DEFAULT) << "never the first point";
}

TEST_F(CurveEditorTest, LockedOrFullCurvesTakeNoNewPoints) {
    // With six points, insertAt and addPoint leave the curve unchanged and the state no longer
    // offers adding.
    const Curve six{{400, 0}, {410, 10}, {420, 20}, {430, 30}, {440, 40}, {450, 50}};
    open(six);
    editor->insertAt(55, 450);
    editor->addPoint();
    EXPECT_EQ(editor->curve(), six);
    EXPECT_FALSE(state()[QStringLiteral("canAdd")].toBool());

    open(THREE);
    // With the shape locked, inserting, adding and removing are all refused, and the titles say
    // why.
    lock();
    editor->insertAt(30, 450);
    editor->addPoint();
    editor->removePoint(1);
    EXPECT_EQ(editor->curve(), THREE);
    const QJsonObject s = state();
    EXPECT_EQ(s[QStringLiteral("addTitle")].toString(), QStringLiteral("Unlock the curve shape to add points"));
    EXPECT_EQ(s[QStringLiteral("lockTitle")].toString(), QStringLiteral("Curve shape locked: tap to unlock"));
    // In a locked curve the first row is not marked locked, but the second one is.
    EXPECT_FALSE(s[QStringLiteral("rows")][0][QStringLiteral("locked")].toBool());
    EXPECT_TRUE(s[QStringLiteral("rows")][1][QStringLiteral("locked")].toBool());
}

TEST_F(CurveEditorTest, TypedValuesFollowTheLockAndTheNeighbours) {
    struct Case {
        const char* what;
        Curve curve;
        bool locked;
        TemperatureUnit unit;
        bool time;
        int index;
        const char16_t* text;
        Curve expected;
    };
    const auto C = TemperatureUnit::Celsius;
    const auto F = TemperatureUnit::Fahrenheit;
    const Curve hot{{600, 0}, {620, 30}, {600, 60}};
    // 343.5 °C is 343.5 × 9/5 + 32 = 650.3 °F, taken as 650, which both neighbours 30 s away
    // allow; for THREE, 640 °F at 20 s is held to 560 °F, since the 20 s to 500 °F at 40 s allow a
    // fall of 60 °F at 3 °F/s; a time of 55 s stops at 39 s with 490 °F; a time of 5 s brings 600
    // °F down to 400 + 5 × 10 = 450 °F; a locked last time of 80 s doubles the times.
    const Case cases[] = {
        {"343.5 °C is 650 °F where the neighbours allow",
         hot,
         false,
         C,
         false,
         1,
         u"343.5",
         {{600, 0}, {650, 30}, {600, 60}}},
        {"a comma reads as the point", hot, false, C, false, 1, u"343,5", {{600, 0}, {650, 30}, {600, 60}}},
        {"clamped to the rise from the previous point",
         THREE,
         false,
         F,
         false,
         1,
         u"640",
         {{400, 0}, {560, 20}, {500, 40}}},
        {"unreadable text changes nothing", THREE, false, F, false, 1, u"hot", THREE},
        {"locked: the whole curve shifts", THREE, true, F, false, 0, u"380", {{380, 0}, {430, 20}, {480, 40}}},
        {"time within the neighbours", THREE, false, F, true, 1, u"55", {{400, 0}, {490, 39}, {500, 40}}},
        {"time moves the temperature into the rates",
         {{400, 0}, {600, 30}, {600, 60}},
         false,
         F,
         true,
         1,
         u"5",
         {{400, 0}, {450, 5}, {600, 60}}},
        {"the first point's time is fixed", THREE, false, F, true, 0, u"5", THREE},
        {"locked middle time changes nothing", THREE, true, F, true, 1, u"25", THREE},
        {"locked last time stretches", THREE, true, F, true, 2, u"80", {{400, 0}, {450, 40}, {500, 80}}},
    };
    for (const Case& c : cases) {
        open(c.curve);
        // The unit is set through the inputs before typing, since typed temperatures are read in
        // it.
        inputs.unit = c.unit;
        editor->setInputs(inputs);
        setLocked(c.locked);
        if (c.time)
            editor->typeTime(c.index, QStringView(c.text));
        else
            editor->typeTemperature(c.index, QStringView(c.text));
        EXPECT_EQ(editor->curve(), c.expected) << c.what;
    }
}

// The lock map holds an entry per profile number; turning profile 1's lock on writes its "1" key,
// and the "3": false entry does not survive the rewrite.
TEST_F(CurveEditorTest, TheLockIsKeptPerProfile) {
    store.set(CURVE_LOCK_KEY, QStringLiteral("{\"2\":true,\"3\":false}"));
    open(THREE);
    EXPECT_FALSE(editor->locked());
    editor->toggleLock();
    EXPECT_EQ(QJsonDocument::fromJson(store.value(CURVE_LOCK_KEY).toUtf8()).object(),
              (QJsonObject{{QStringLiteral("1"), true}, {QStringLiteral("2"), true}}));
    // Switching to profile 2 takes that profile's stored lock.
    inputs.profile = 2;
    editor->setInputs(inputs);
    EXPECT_TRUE(editor->locked());
    editor->toggleLock();
    EXPECT_EQ(QJsonDocument::fromJson(store.value(CURVE_LOCK_KEY).toUtf8()).object(),
              (QJsonObject{{QStringLiteral("1"), true}}))
        << "a lock turned off loses its key";

    // An unreadable map means no profile is locked.
    store.set(CURVE_LOCK_KEY, QStringLiteral("not json"));
    open(THREE);
    EXPECT_FALSE(editor->locked()) << "an unreadable map is empty";
}

// A curve settles at the smallest preset at or above its last time, never below 10: a last time of
// 15 settles at 15, and one of 16 at 20. An override replaces this, but never below the last time
// or above 90. In every case here, settleTarget is the last time, or 10 for the short curve.
TEST_F(CurveEditorTest, ThePlotSpanSettles) {
    struct Case {
        const char* what;
        Curve curve;
        std::optional<double> override;
        double settled;
        int target;
    };
    const Case cases[] = {
        {"default curve: smallest preset at least 15", DEFAULT, std::nullopt, 15, 15},
        {"a preset above the last point", {{400, 0}, {450, 16}}, std::nullopt, 20, 16},
        {"short curves settle at 10", {{400, 0}, {450, 4}}, std::nullopt, 10, 10},
        {"the override", {{400, 0}, {450, 33}}, 33, 33, 33},
        {"an override below the last point", {{400, 0}, {450, 33}}, 20, 33, 33},
        {"an override past 90", {{400, 0}, {450, 33}}, 120, 90, 33},
    };
    for (const Case& c : cases) {
        open(c.curve);
        if (c.override)
            editor->settleSpan(*c.override);
        EXPECT_EQ(editor->settledSpan(), c.settled) << c.what;
        EXPECT_EQ(state()[QStringLiteral("settleTarget")].toInt(), c.target) << c.what;
    }
}

TEST_F(CurveEditorTest, TooSteepSegmentsBlockApplying) {
    // From 400 °F at 0 s to 500 °F at 9 s is a rise of over 11 °F/s, so both ends of that segment
    // are marked and applying is blocked.
    open({{400, 0}, {500, 9}, {500, 20}});
    const QJsonObject s = state();
    EXPECT_EQ(s[QStringLiteral("violationText")].toString(),
              QStringLiteral("Transition too fast — the device can only heat 10°F/s and cool 3°F/s."));
    EXPECT_FALSE(s[QStringLiteral("canApply")].toBool());
    EXPECT_EQ(s[QStringLiteral("applyTitle")].toString(), QStringLiteral("Fix rate violations before applying"));
    const QJsonArray rows = s[QStringLiteral("rows")].toArray();
    EXPECT_TRUE(rows[0][QStringLiteral("warn")].toBool());
    EXPECT_TRUE(rows[1][QStringLiteral("warn")].toBool());
    EXPECT_FALSE(rows[2][QStringLiteral("warn")].toBool());
    EXPECT_FALSE(editor->curveToApply());

    // At 10 s the rise is exactly 10 °F/s, which is allowed, so the curve can be applied.
    editor->typeTime(1, u"10");
    EXPECT_TRUE(state()[QStringLiteral("violationText")].isNull());
    EXPECT_EQ(editor->curveToApply(), (Curve{{400, 0}, {500, 10}, {500, 20}}));
}

TEST_F(CurveEditorTest, RowsAreLabelledInTheScreensUnit) {
    // Rows are labelled in the screen's unit: 350 °F is about 176.67 °C, shown as 176.5.
    open({{400, 0}, {350, 30}});
    EXPECT_EQ(state()[QStringLiteral("rows")][0][QStringLiteral("label")].toString(), QStringLiteral("400°F @ Start"));
    inputs.unit = TemperatureUnit::Celsius;
    editor->setInputs(inputs);
    const QJsonObject s = state();
    EXPECT_EQ(s[QStringLiteral("rows")][1][QStringLiteral("label")].toString(), QStringLiteral("176.5°C @ 30s"));
    EXPECT_EQ(s[QStringLiteral("rows")][1][QStringLiteral("tempText")].toString(), QStringLiteral("176.5"));
    EXPECT_EQ(s[QStringLiteral("unit")].toString(), QStringLiteral("°C"));
}

TEST_F(CurveEditorTest, EveryChangeIsPublishedWithANewRevision) {
    open(THREE);
    int told = 0;
    editor->addChangeObserver([&] { ++told; });
    // The revision is a number raised by one per change.
    const double before = state()[QStringLiteral("revision")].toDouble();
    // Collapsing, selecting and unselecting are three changes; setInputs with unchanged inputs is
    // none.
    editor->toggleCollapsed();
    editor->select(2, false);
    editor->select(2, true);
    EXPECT_FALSE(editor->selected()) << "a row clicked again clears the selection";
    editor->setInputs(inputs); // nothing new
    EXPECT_EQ(told, 3);
    EXPECT_EQ(state()[QStringLiteral("revision")].toDouble(), before + 3);
    // The editor started collapsed, so one toggle opens it.
    EXPECT_FALSE(editor->collapsed());
}

} // namespace

// A drag's many changes reach the disk at most every CURVE_SAVE_INTERVAL_MS, the newest one last,
// and nothing waiting is lost when the panel reads the store again or the editor goes away.
TEST_F(CurveEditorTest, DragChangesAreSavedAtMostEveryIntervalAndNeverLost) {
    // Counts only writes of the curve key.
    int writes = 0;
    store.setChangeObserver([&](const QString& key) { writes += key == DEVICE_CURVE_KEY; });
    open(THREE);
    // Reset so the writes made while opening are not counted.
    writes = 0;
    for (int step = 1; step <= 30; ++step) {
        // Each step moves the middle point one degree hotter, 16 ms apart.
        editor->drag(1, 20, 400 + step, false, THREE);
        clock.advance(16);
    }
    EXPECT_EQ(writes, 1) << "30 steps in 480 ms: one write at 250 ms, the rest waiting";
    // One more interval writes the waiting change.
    clock.advance(CURVE_SAVE_INTERVAL_MS);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(stored(), editor->curve()) << "the newest position is the one stored";

    editor->drag(1, 20, 470, false, THREE);
    // start() rereads the store, so the waiting 470 °F must be written first or it would be lost.
    editor->start();
    EXPECT_EQ(editor->curve()[1].tempF, 470) << "a waiting change is written before the store is read again";

    editor->drag(1, 20, 460, false, THREE);
    const Curve last = editor->curve();
    // Destroying the editor writes the change that was still waiting.
    editor.reset();
    EXPECT_EQ(stored(), last) << "and when the editor goes away";
}
