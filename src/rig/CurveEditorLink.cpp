/*
 * Passes a fresh set of inputs to the curve editor whenever the rig record or the control screen
 * changes, and sends the editor's curve to the rig on apply.
 */
#include "rig/CurveEditorLink.h"

#include "rig/ControlScreenModel.h"

namespace vorpin::rig {

CurveEditorLink::CurveEditorLink(RigFacade& rig, ControlScreenModel& screen, profiles::CurveEditor& editor)
    : rig_(rig), screen_(screen), editor_(editor),
      rigObserver_(rig.addStateObserver([this](const RigStatePatch&) { update(); })),
      screenObserver_(screen.addChangeObserver([this] { update(); })) {
    update();
}

CurveEditorLink::~CurveEditorLink() {
    rig_.removeStateObserver(rigObserver_);
    screen_.removeChangeObserver(screenObserver_);
}

void CurveEditorLink::update() {
    const RigState& state = rig_.getState();
    // Counting each step from disconnected to connected gives the editor a new connectionKey per
    // link, even when the profile and curve stay the same.
    if (state.connected && !connected_)
        ++connections_;
    connected_ = state.connected;
    editor_.setInputs(profiles::CurveEditorInputs{
        .connectionKey = connections_,
        .profile = state.profile,
        .deviceCurve = state.customCurve,
        .disabled = !state.connected || state.holdActive,
        .unit = screen_.unit(),
    });
}

QCoro::Task<bool> CurveEditorLink::apply() {
    const std::optional<profiles::Curve> curve = editor_.curveToApply();
    // The editor's nullopt means no curve is allowed, so nothing is sent.
    if (!curve)
        co_return false;
    co_return co_await rig_.setCustomCurve(*curve);
}

} // namespace vorpin::rig
