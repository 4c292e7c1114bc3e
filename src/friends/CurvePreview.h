#pragma once

#include "profiles/HeatCurve.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorpin::friends {

// The heat course a profile produces, from its mode, temperature and hold time, or from its
// curve: temperatures clamped to 250–650 °F and times to 0–90 s, sorted by time.
profiles::Curve previewPoints(int modeCode, int temperature, int holdSeconds, const profiles::Curve& curve);

// "Capped at 650°F (rig max)" or "Bottoms out at 250°F (rig min)" when the shape's turning or
// end temperature, from the unclamped temperature, leaves the rig's range; none otherwise.
std::optional<QString> previewNote(int modeCode, int temperature, int holdSeconds);

// The drawing as the page paints it, in a 320 × 168 box: the line and the area under it as
// SVG paths, the grid and point circles unless compact, the label for assistive technology,
// or only the text "No curve saved yet" with fewer than two points. `gradientId` names this
// preview's fill.
QJsonObject curvePreviewJson(int modeCode, int temperature, int holdSeconds, const profiles::Curve& curve, int height,
                             bool compact, const QString& gradientId);

} // namespace vorpin::friends
