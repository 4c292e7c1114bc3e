import { useEffect, useRef, useState } from "preact/hooks";
import type { TemperatureUnit } from "../../profiles/units";
import {
  colorsOfProfile,
  holdDurationOf,
  type HoldDurations,
  type Vocabulary,
} from "../../profiles/vocabulary";
import { rigOps } from "../../rig/rigControls";
import type { RigState } from "../../rig/rigState";
import { CurvePanel } from "./CurvePanel";
import { FireControl } from "./FireControl";
import { HeatModes } from "./HeatModes";
import { HoldSlot } from "./HoldSlot";
import { ProfilePicker } from "./ProfilePicker";
import { TargetRow } from "./TargetRow";
import { TemperatureRow } from "./TemperatureRow";

/** A session's offset stops 50 °F either way; the buttons stop offering more. */
const OFFSET_LIMIT_F = 50;

interface Props {
  state: RigState;
  unit: TemperatureUnit;
  onUnit: (unit: TemperatureUnit) => void;
  vocabulary: Vocabulary | null;
  holdDurations: HoldDurations;
  updateHoldDuration: (profile: number, seconds: number) => Promise<HoldDurations | null>;
}

/** Whether the linked rig's firmware takes quick adjust and the display unit; C++ decides. */
function useQuickAdjust(s: RigState): boolean {
  const [available, setAvailable] = useState(false);
  useEffect(() => {
    setAvailable(false);
    if (!s.connected) return;
    let live = true;
    void rigOps.hasQuickAdjust().then((yes) => live && setAvailable(yes === true));
    return () => {
      live = false;
    };
  }, [s.connected, s.connectionId, s.linkFirmware]);
  return available;
}

/** While the rig holds, the screen ends the hold once the profile's hold duration has passed. */
function useHoldRelease(holdActive: boolean, durationSecs: number) {
  const duration = useRef(durationSecs);
  duration.current = durationSecs;
  useEffect(() => {
    if (!holdActive) return;
    const timer = setTimeout(() => void rigOps.toggleHold(), duration.current * 1000);
    return () => clearTimeout(timer);
  }, [holdActive]);
}

export function ControlScreen({ state: s, unit, onUnit, vocabulary, holdDurations, updateHoldDuration }: Props) {
  const quickAdjust = useQuickAdjust(s);
  const followsRig = quickAdjust && s.a9ReceivedCount > 0;
  useEffect(() => {
    if (followsRig) onUnit(s.rigUnit);
  }, [s.rigUnit, followsRig]);

  const connected = useRef(s.connected);
  connected.current = s.connected;
  const holdDuration = holdDurationOf(holdDurations, s.profile);
  useHoldRelease(s.holdActive, holdDuration);

  const effectiveMode = s.profileModes[String(s.profile)] ?? s.heatMode;
  const custom = vocabulary?.heatModes.some((m) => m.key === "custom" && m.code === effectiveMode) ?? false;
  const session = s.heating && quickAdjust;
  const lowerAllowed = session && !s.holdActive && s.tempOffset > -OFFSET_LIMIT_F;
  const raiseAllowed = session && !s.holdActive && s.tempOffset < OFFSET_LIMIT_F;
  const stepperHidden = s.heating ? !quickAdjust : custom;
  const colors = colorsOfProfile(vocabulary, s.profile);

  const chooseUnit = (next: TemperatureUnit) => {
    onUnit(next);
    if (quickAdjust) void rigOps.setRigUnit(next);
  };
  // C++ clamps and stores the duration and answers with it; that value is what the rig gets.
  const setHold = async (seconds: number, send: boolean) => {
    const profile = s.profile;
    const map = await updateHoldDuration(profile, seconds);
    if (send && map && connected.current) void rigOps.setHoldTime(holdDurationOf(map, profile), profile);
  };
  const sendHold = (seconds: number) => {
    if (s.connected) void rigOps.setHoldTime(seconds, s.profile);
  };

  const style = colors ? { "--profile-fill": colors.fill, "--profile-text": colors.text } : undefined;
  return (
    <div class="control" style={style}>
      <section class="ctl-upper card">
        <ProfilePicker profile={s.profile} vocabulary={vocabulary} onSelect={(n) => void rigOps.setProfile(n)} />
        <TemperatureRow temperature={s.temperature} unit={unit} onUnit={chooseUnit} />
        <TargetRow
          targetTemp={s.targetTemp}
          tempOffset={s.tempOffset}
          unit={unit}
          connected={s.connected}
          heating={s.heating}
          quickAdjustSession={session}
          lowerAllowed={lowerAllowed}
          raiseAllowed={raiseAllowed}
          stepperHidden={stepperHidden}
          onSetTemperature={(f) => void rigOps.setTemperature(f)}
          onNudge={(d) => void rigOps.nudgeTemp(d)}
        />
        <HeatModes
          modes={vocabulary?.heatModes ?? []}
          active={effectiveMode}
          disabled={s.holdActive}
          onSelect={(code) => void rigOps.setHeatMode(code)}
        />
      </section>
      <div class="ctl-lower">
        {custom && <CurvePanel curve={s.customCurve ?? []} vocabulary={vocabulary} />}
        <p class="countdown-line" aria-live="polite">
          {s.heating && s.countdown > 0 ? `${s.countdown}s remaining` : ""}
        </p>
      </div>
      <section class="ctl-right">
        <FireControl
          session={s}
          onFire={() => void rigOps.pressFire()}
          onStop={() => void rigOps.stopHeat()}
          onAddTime={() => void rigOps.addTime()}
        />
        <HoldSlot
          setByCurve={custom}
          duration={holdDuration}
          range={vocabulary?.ranges.holdDuration ?? null}
          disabled={!s.connected || s.holdActive}
          onCommit={(seconds) => void setHold(seconds, true)}
          onSlide={(seconds) => void setHold(seconds, false)}
          onSlideSettled={sendHold}
        />
      </section>
    </div>
  );
}
