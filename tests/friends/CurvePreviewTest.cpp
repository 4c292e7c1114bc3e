// The curve preview: the points each mode draws, the note about the rig's range, and the
// drawing's coordinates.
#include "friends/CurvePreview.h"
#include "profiles/HeatModes.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace vorpin;
using namespace vorpin::friends;
using namespace vorpin::profiles;

// Worked cases with the rig's range of 250 to 650. Ascent 640 over 30 s would pass 650, so it is
// capped with a note, while 400 reaches 430. Hill with hold 31 peaks at time 16. Valley 260
// bottoms at 250. Steady 700 is clamped to 650 and its 120 s shortened to 90, with no note. A
// custom curve is sorted by time, its temperatures clamped to 250..650 and its times to 90. A zero
// hold, or custom without points, leaves a single point.
TEST(CurvePreview, PointsAndNotesOfEachMode) {
    const struct {
        const char* what;
        int mode;
        int temperature;
        int hold;
        // curve is used only by MODE_CUSTOM and is empty in every other case.
        Curve curve;
        Curve points;
        std::optional<QString> note;
    } cases[] = {
        {"ascent capped", MODE_ASCENT, 640, 30, {}, {{640, 0}, {650, 30}}, "Capped at 650°F (rig max)"},
        {"ascent inside", MODE_ASCENT, 400, 30, {}, {{400, 0}, {430, 30}}, std::nullopt},
        {"descent bottoms", MODE_DESCENT, 270, 60, {}, {{270, 0}, {250, 60}}, "Bottoms out at 250°F (rig min)"},
        {"hill halves up", MODE_HILL, 400, 31, {}, {{400, 0}, {416, 16}, {400, 31}}, std::nullopt},
        {"hill capped", MODE_HILL, 645, 20, {}, {{645, 0}, {650, 10}, {645, 20}}, "Capped at 650°F (rig max)"},
        {"valley bottoms",
         MODE_VALLEY,
         260,
         30,
         {},
         {{260, 0}, {250, 15}, {260, 30}},
         "Bottoms out at 250°F (rig min)"},
        {"steady never notes", MODE_STEADY, 700, 120, {}, {{650, 0}, {650, 90}}, std::nullopt},
        {"unknown code is steady", 99, 400, 10, {}, {{400, 0}, {400, 10}}, std::nullopt},
        {"no hold", MODE_ASCENT, 400, 0, {}, {{400, 0}}, std::nullopt},
        {"custom sorted and clamped",
         MODE_CUSTOM,
         400,
         30,
         {{500, 60}, {700, 95}, {200, 0}},
         {{250, 0}, {500, 60}, {650, 90}},
         std::nullopt},
        {"custom without points", MODE_CUSTOM, 420, 30, {}, {{420, 0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(previewPoints(c.mode, c.temperature, c.hold, c.curve), c.points) << c.what;
        // previewNote is given no curve, so only the mode, temperature and hold decide the note.
        EXPECT_EQ(previewNote(c.mode, c.temperature, c.hold), c.note) << c.what;
    }
}

TEST(CurvePreview, DrawingCoordinatesGridAndEmptyBox) {
    const QJsonObject full = curvePreviewJson(MODE_ASCENT, 450, 30, {}, 168, false, "g1");
    // The plot spans x 10 to 310 and y 156 (250°F) up to 12 (650°F), which is 144 px for 400°F. So
    // 450 maps to 156 - 200/400*144 = 84, and 480 maps to 156 - 230/400*144 = 73.2. The last point
    // sits at the right edge.
    EXPECT_EQ(full.value("line"), "M10.00 84.00 L310.00 73.20");
    EXPECT_EQ(full.value("area"), "M10.00 84.00 L310.00 73.20 L310.00 156.00 L10.00 156.00 Z");
    EXPECT_EQ(full.value("label"), "Heat curve, 2 points");
    EXPECT_EQ(full.value("viewBox"), "0 0 320 168");
    EXPECT_EQ(full.value("gradientId"), "g1");
    // There are 12 grid lines, and the first is the vertical at the left edge, spanning the plot's
    // full height.
    EXPECT_EQ(full.value("grid").toArray().size(), 7 + 5);
    EXPECT_EQ(full.value("grid").toArray().first(), "M10.00 12.00 L10.00 156.00");
    EXPECT_EQ(full.value("circles").toArray().at(1), (QJsonObject{{"cx", "310.00"}, {"cy", "73.20"}}));

    // Compact mode drops the grid and point markers but keeps the requested height.
    const QJsonObject compact = curvePreviewJson(MODE_ASCENT, 450, 30, {}, 72, true, "g2");
    EXPECT_TRUE(compact.value("grid").toArray().isEmpty());
    EXPECT_TRUE(compact.value("circles").toArray().isEmpty());
    EXPECT_EQ(compact.value("height"), 72);

    // A single point draws no line, so the box carries only the empty text.
    const QJsonObject empty = curvePreviewJson(MODE_STEADY, 450, 0, {}, 72, true, "g3");
    EXPECT_EQ(empty.value("empty"), "No curve saved yet");
    EXPECT_FALSE(empty.contains("line"));
}
