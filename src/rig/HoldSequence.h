#pragma once

#include "profiles/HeatModes.h"
#include "rig/EchoWindows.h"
#include "rig/RigFrames.h"
#include "rig/RigPartHost.h"
#include "rig/RigState.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QtGlobal>

#include <optional>

namespace vorpin::rig {

// The hold sequence: after its first settings frame, then after the mode and the target frames.
inline constexpr qint64 HOLD_SETTLE_MS = 500;
inline constexpr qint64 HOLD_STEP_MS = 200;

// Hold during a session: Steady at the measured temperature, with the profile's own mode and
// target remembered and given back when hold ends (by the user, with the session, or with the
// link). Each entry and exit starts a new generation, so a frame sequence of an older one
// stops instead of undoing a newer one.
class HoldSequence {
public:
    // What hold needs of the controller that owns it: the record, the clock and three frames.
    class Host : public RigPartHost {
    public:
        virtual QCoro::Task<bool> writeB9(bool heat, std::optional<int> extensions, SettingsOverrides overrides) = 0;
        virtual QCoro::Task<bool> writeModePacket(int modeCode, std::optional<int> profile) = 0;
        virtual QCoro::Task<bool> writeTempPacket(int tempF, std::optional<int> profile) = 0;

    protected:
        ~Host() = default;
    };

    explicit HoldSequence(Host& rig) : rig_(rig) {}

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

    // True while hold was entered less than windowMs ago (its own reports may still lag).
    bool enteredWithin(qint64 nowMs, qint64 windowMs) const { return enteredAt_.within(nowMs, windowMs); }

private:
    // What a frame sequence started under; it stops once that link or hold phase is over.
    struct Sequence {
        quint64 link;
        quint64 hold;
    };
    Sequence sequence() const { return {rig_.linkNumber(), generation_}; }
    bool stillCurrent(const Sequence& s) const { return s.link == rig_.linkNumber() && s.hold == generation_; }

    QCoro::Task<> enter();
    QCoro::Task<> leave();
    QCoro::Task<bool> frames(int profile, int mode, int tempF);

    Host& rig_;
    Stamp enteredAt_;
    int preHoldMode_ = profiles::MODE_DESCENT;
    int preHoldTemp_ = 480;
    quint64 generation_ = 0;
};

} // namespace vorpin::rig
