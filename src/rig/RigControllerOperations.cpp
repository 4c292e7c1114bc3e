/*
 * Carries out the user's rig operations: temperatures, profiles, heat modes, curves, hold time and
 * the heating session. Most update the shared state record first and store the per-profile maps
 * they own, then send frames through write or writeB9. Multi-frame uploads sleep between frames.
 * They stop early if the controller was destroyed or the link epoch changed meanwhile. startHeat,
 * stopHeat and nudgeTemp restore the fields they changed when the send fails.
 */
#include "rig/RigController.h"

#include "profiles/HeatModes.h"

#include "rig/ControlDecisions.h"
#include "rig/FirmwareVersion.h"
#include "rig/RigEncoding.h"
#include "rig/RigLimits.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace vorpin::rig {

// ---- Temperatures and profiles ------------------------------------------------------------------

QCoro::Task<bool> RigController::setTemperature(int tempF) {
    // The rig's 0xA3 report brings profileTemps along.
    RigStatePatch patch;
    // The clamped value feeds both the record and the frame, so they cannot disagree.
    patch.targetTemp = clampTempF(tempF);
    updateState(patch);
    // A nullopt profile makes writeTempPacket address frameProfile(state_).
    return writeTempPacket(*patch.targetTemp, std::nullopt);
}

QCoro::Task<bool> RigController::setProfileTemperature(int profile, int tempF) {
    if (!isProfileNumber(profile)) {
        qWarning().noquote() << "Profile must be 1-5";
        co_return false;
    }
    const int target = clampTempF(tempF);
    RigStatePatch patch;
    patch.profileTemps = state_.profileTemps;
    patch.profileTemps->insert(profile, target);
    // The shown target follows only when the edited profile is the one frames address and no hold
    // is active.
    if (profile == frameProfile(state_) && !state_.holdActive)
        patch.targetTemp = target;
    updateState(patch);
    // Stored after updateState, so state_.profileTemps already holds the new entry.
    profileMaps_.storeValues(PROFILE_TEMPS_KEY, state_.profileTemps);
    co_return co_await write(temperatureFrame(profile, target));
}

QCoro::Task<bool> RigController::setProfile(int profile) {
    RigStatePatch patch;
    patch.profile = profile;
    // A zero entry skips the field, so a profile with no known target or mode leaves the current
    // ones in place.
    if (const int target = state_.profileTemps.value(profile))
        patch.targetTemp = target;
    if (const int mode = state_.profileModes.value(profile))
        patch.heatMode = mode;
    // Always replaced, so a profile without a stored curve clears the current one.
    patch.customCurve = state_.profileCustomCurves.value(profile);
    // This stamp reaches the report decoder through stamps_ in its context.
    stamps_.profileChangedAt.mark(scheduler_.nowMs());
    updateState(patch);
    // The rig switches profile through this frame; the record keeps the choice either way.
    return writeB9(state_.heating, state_.sessionExtend, {.profile = profile});
}

// ---- Heat modes and curves ---------------------------------------------------------------------

QCoro::Task<bool> RigController::setHeatMode(int modeCode) {
    const int profile = frameProfile(state_);
    RigStatePatch patch;
    patch.profileModes = state_.profileModes;
    patch.profileModes->insert(profile, modeCode);
    patch.heatMode = modeCode;
    updateState(patch);
    // Unlike setProfileMode, the mode map is stored right away.
    profileMaps_.storeValues(PROFILE_MODES_KEY, state_.profileModes);
    return writeModePacket(modeCode, profile);
}

QCoro::Task<bool> RigController::setProfileMode(int profile, int modeCode) {
    // Not stored here: the stored map catches up with the next report that changes it.
    RigStatePatch patch;
    patch.profileModes = state_.profileModes;
    patch.profileModes->insert(profile, modeCode);
    if (profile == frameProfile(state_))
        patch.heatMode = modeCode;
    updateState(patch);
    return writeModePacket(modeCode, profile);
}

QCoro::Task<bool> RigController::setCustomCurve(Curve points) {
    return uploadCurve(frameProfile(state_), std::move(points), true);
}

QCoro::Task<bool> RigController::setProfileCustomCurve(int profile, Curve points) {
    return uploadCurve(profile, std::move(points), profile == frameProfile(state_));
}

// Mode Custom, then points 1-3 and 4-6, 100 ms apart. The profile's mode entry is left to the
// rig's next report, and this 0xB5 opens no mode-change window.
QCoro::Task<bool> RigController::uploadCurve(int profile, Curve points, bool currentProfile) {
    // State and frames use this trimmed curve, not the caller's points.
    const Curve curve = usableCurve(points);
    RigStatePatch patch;
    if (currentProfile) {
        patch.heatMode = profiles::MODE_CUSTOM;
        patch.customCurve = curve;
    }
    patch.profileCustomCurves = state_.profileCustomCurves;
    patch.profileCustomCurves->insert(profile, curve);
    updateState(patch);
    profileMaps_.storeCurves(state_.profileCustomCurves);

    const auto [head, tail] = curveFrames(profile, curve);
    // Captured before the first suspension so a reconnect during either sleep is noticed.
    const quint64 link = linkEpoch_;
    QPointer<RigController> self(this);
    // Held as a reference so the sleeps do not go through this, which may be destroyed by then.
    Scheduler& clock = scheduler_;
    // The results of the mode frame and the head frame are not checked; only the tail write
    // decides the result.
    co_await write(heatModeFrame(profile, profiles::MODE_CUSTOM));
    co_await clock.sleep(FRAME_SPACING_MS);
    if (!self || self->linkEpoch_ != link)
        co_return false;
    co_await self->write(head);
    co_await clock.sleep(FRAME_SPACING_MS);
    if (!self || self->linkEpoch_ != link)
        co_return false;
    co_return co_await self->write(tail);
}

// ---- Hold time ---------------------------------------------------------------------------------

QCoro::Task<bool> RigController::setHoldTime(int seconds, std::optional<int> profile) {
    // A negative value becomes 0, and anything above MAX_HOLD_TIME_SECS is capped.
    const int held = std::clamp(seconds, 0, MAX_HOLD_TIME_SECS);
    const int target = profile.value_or(frameProfile(state_));
    RigStatePatch patch;
    patch.profileHoldTimes = state_.profileHoldTimes;
    patch.profileHoldTimes->insert(target, held);
    if (target == frameProfile(state_))
        patch.holdTime = held;
    updateState(patch);
    profileMaps_.storeValues(PROFILE_HOLD_TIMES_KEY, state_.profileHoldTimes);
    return write(holdTimeFrame(target, held));
}

// ---- Heating session -----------------------------------------------------------------------------

void RigController::publishSessionStart() {
    stamps_.lastStartAt.mark(scheduler_.nowMs());
    const int holdTime = state_.holdTime;
    RigStatePatch patch;
    patch.heating = true;
    patch.countdown = holdTime;
    patch.sessionExtend = 0;
    patch.sessionMaxReached = false;
    // The session's extension limit is derived from the hold time it starts with.
    patch.maxExtensions = extensionsAllowed(holdTime);
    patch.tempOffset = 0;
    updateState(patch);
}

QCoro::Task<bool> RigController::startHeat() {
    // Snapshot of the session fields that publishSessionStart overwrites, so a failed send can put
    // them back.
    RigStatePatch before;
    before.heating = state_.heating;
    before.countdown = state_.countdown;
    before.sessionExtend = state_.sessionExtend;
    before.sessionMaxReached = state_.sessionMaxReached;
    before.maxExtensions = state_.maxExtensions;
    publishSessionStart();
    QPointer<RigController> self(this);
    // Offset 0 in the frame drops any nudge from an earlier session.
    const bool sent = co_await writeB9(true, 0, {.offset = 0});
    if (!sent && self)
        self->updateState(before); // tempOffset stays 0
    co_return sent;
}

QCoro::Task<bool> RigController::stopHeat() {
    stamps_.lastStopAt.mark(scheduler_.nowMs());
    RigStatePatch before;
    before.heating = state_.heating;
    before.countdown = state_.countdown;
    before.sessionExtend = state_.sessionExtend;
    RigStatePatch patch;
    patch.heating = false;
    patch.countdown = 0;
    patch.sessionExtend = 0;
    updateState(patch);
    QPointer<RigController> self(this);
    // tempOffset is untouched by the patch above, so the frame carries the current nudge.
    const bool sent = co_await writeB9(false, 0, {.offset = state_.tempOffset});
    if (!sent && self)
        self->updateState(before);
    co_return sent;
}

QCoro::Task<bool> RigController::addTime() {
    // For example, with sessionExtend 2 and maxExtensions 2 it returns false and sends nothing.
    if (state_.sessionMaxReached || state_.sessionExtend >= state_.maxExtensions)
        co_return false;
    stamps_.lastAddTimeAt.mark(scheduler_.nowMs());
    const int extensions = std::min(state_.sessionExtend + 1, state_.maxExtensions);
    RigStatePatch patch;
    // For example, countdown 100 grows by EXTENSION_SECS but never past SESSION_CEILING_SECS.
    patch.countdown = std::min(SESSION_CEILING_SECS, state_.countdown + EXTENSION_SECS);
    patch.sessionExtend = extensions;
    updateState(patch);
    co_return co_await writeB9(true, extensions);
}

QCoro::Task<bool> RigController::fire() {
    // Sends the opposite of the recorded heating flag without changing the record or any stamp.
    return writeB9(!state_.heating, state_.sessionExtend);
}

QCoro::Task<bool> RigController::stealthFire() {
    publishSessionStart();
    // Same start as startHeat, except the frame forces brightness 100.
    return writeB9(true, 0, {.brightness = 100, .offset = 0});
}

QCoro::Task<bool> RigController::nudgeTemp(int direction) {
    // A zero direction is refused before canNudge is asked.
    if (direction == 0 || !canNudge(state_, direction))
        co_return false;
    const int previous = state_.tempOffset;
    // Only the sign of direction counts. From offset 0, direction -5 gives -NUDGE_STEP_F.
    const int offset = previous + (direction > 0 ? NUDGE_STEP_F : -NUDGE_STEP_F);
    stamps_.lastNudgeAt.mark(scheduler_.nowMs());
    RigStatePatch patch;
    patch.tempOffset = offset;
    updateState(patch);
    QPointer<RigController> self(this);
    const bool sent = co_await writeB9(true, state_.sessionExtend, {.offset = offset});
    if (!sent && self) {
        // Reuses the patch so only tempOffset is reverted.
        patch.tempOffset = previous;
        self->updateState(patch);
    }
    co_return sent;
}

} // namespace vorpin::rig
