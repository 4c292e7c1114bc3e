#pragma once

#include "bridge/EventSink.h"

namespace vorpin {
class CommandRegistry;
}

namespace vorpin::profiles {
class CurveEditor;
}

namespace vorpin::rig {
class CurveEditorLink;
}

namespace vorpin::page {

// The curve editor's commands (curve_editor_*): each answers with the editor's whole state,
// which "curve:editor" also carries after every change. Both carry a revision, so the page
// keeps whichever is newer.
void registerCurveEditorCommands(CommandRegistry& registry, profiles::CurveEditor& editor, rig::CurveEditorLink& link);
void publishCurveEditor(profiles::CurveEditor& editor, EventSink events);

} // namespace vorpin::page
