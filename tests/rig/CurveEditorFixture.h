#pragma once

#include "RigFixture.h"

#include "profiles/CurveEditor.h"
#include "profiles/HoldDurations.h"
#include "rig/ControlScreenModel.h"
#include "rig/CurveEditorLink.h"
#include "rig/RigControls.h"

namespace vorpin::test {

// The curve editor wired to a test rig as the application wires it.
class CurveEditorRigTest : public RigTest {
protected:
    profiles::HoldDurations holdDurations{store, clock};
    rig::RigControls controls{facade, store, clock};
    rig::ControlScreenModel screen{facade, controls, holdDurations};
    profiles::CurveEditor editor{store, clock};
    rig::CurveEditorLink curveLink{facade, screen, editor};
};

} // namespace vorpin::test
