#pragma once

#include "profiles/HeatModes.h"
#include "rig/EchoWindows.h"

#include <QCoroTask>
#include <QtGlobal>

namespace vorpin::rig {

class RigController;

// Hold during a session: Steady at the measured temperature, with the profile's own mode and
// target remembered and given back when hold ends (by the user, with the session, or with the
// link). Each entry and exit starts a new generation, so a frame sequence of an older one
// stops instead of undoing a newer one.
class HoldSequence {
public:
    explicit HoldSequence(RigController& rig) : rig_(rig) {}

    // Enters or leaves hold while heating; finishes when its frame sequence has.
    QCoro::Task<> toggle();

    // Record only (no frames): hold at measuredTemp, remembering the profile's mode and target.
    void enterState(int measuredTemp);
    // Record only: the remembered mode and target come back.
    void leaveState();
    // The rig ended the session while holding: mode and target come back, on the rig too.
    void endAfterSession();
    // The link is gone: the record gets mode and target back; the next link's reports tell
    // what the rig holds.
    void endWithLink();

    quint64 generation() const { return generation_; }
    // True while hold was entered less than windowMs ago (its own reports may still lag).
    bool enteredWithin(qint64 nowMs, qint64 windowMs) const { return enteredAt_.within(nowMs, windowMs); }

private:
    QCoro::Task<> enter();
    QCoro::Task<> leave();
    QCoro::Task<bool> frames(int profile, int mode, int tempF);

    RigController& rig_;
    Stamp enteredAt_;
    int preHoldMode_ = profiles::MODE_DESCENT;
    int preHoldTemp_ = 480;
    quint64 generation_ = 0;
};

} // namespace vorpin::rig
