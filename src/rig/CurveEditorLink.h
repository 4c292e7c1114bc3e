#pragma once

#include "profiles/CurveEditor.h"
#include "rig/RigFacade.h"

#include <QCoroTask>

namespace vorpin::rig {

class ControlScreenModel;

// Feeds the curve editor what it needs from the rig and the control screen (a count of
// connections, the active profile and its reported curve, whether editing is possible, the
// screen's unit) and sends its curve to the rig's active profile.
class CurveEditorLink {
public:
    CurveEditorLink(RigFacade& rig, ControlScreenModel& screen, profiles::CurveEditor& editor);
    ~CurveEditorLink();
    CurveEditorLink(const CurveEditorLink&) = delete;
    CurveEditorLink& operator=(const CurveEditorLink&) = delete;

    // "Apply to device": the capped working curve to the active profile, which becomes Custom.
    // False, and nothing sent, while the editor does not allow it.
    QCoro::Task<bool> apply();

private:
    void update();

    RigFacade& rig_;
    ControlScreenModel& screen_;
    profiles::CurveEditor& editor_;
    bool connected_ = false;
    int connections_ = 0;
    RigFacade::ObserverId rigObserver_;
    Observers<>::Id screenObserver_;
};

} // namespace vorpin::rig
