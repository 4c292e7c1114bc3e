import { useRef } from "preact/hooks";
import { colorsOfProfile, updateHoldDuration, type Vocabulary } from "../../profiles/vocabulary";
import type { ControlScreenState } from "../../rig/controlScreen";
import { rigOps } from "../../rig/rigControls";
import type { RigState } from "../../rig/rigState";
import { DeviceCurveEditor } from "./curve/DeviceCurveEditor";
import { FireControl } from "./FireControl";
import { HeatModes } from "./HeatModes";
import { HoldSlot } from "./HoldSlot";
import { ProfileNameRow, useProfileNames } from "./ProfileNameRow";
import { ProfilePicker } from "./ProfilePicker";
import { TargetRow } from "./TargetRow";
import { TemperatureRow } from "./TemperatureRow";

interface Props {
  state: RigState;
  /** What C++ decided for this screen; null until it has answered. */
  screen: ControlScreenState | null;
  vocabulary: Vocabulary | null;
}

export function ControlScreen({ state: s, screen, vocabulary }: Props) {
  const connected = useRef(s.connected);
  connected.current = s.connected;
  const unit = screen?.unit ?? "F";
  const custom = screen?.custom ?? false;
  const colors = colorsOfProfile(vocabulary, s.profile);
  const names = useProfileNames();

  const sendHold = (seconds: number) => {
    if (connected.current) void rigOps.setHoldTime(seconds, s.profile);
  };

  const style = colors ? { "--profile-fill": colors.fill, "--profile-text": colors.text } : undefined;
  return (
    <div class="control" style={style}>
      <section class="ctl-upper card">
        <ProfilePicker
          profile={s.profile}
          vocabulary={vocabulary}
          onSelect={(n) => void rigOps.setProfile(n)}
          names={names?.tooltips}
        />
        {names?.visible && <ProfileNameRow row={names} profile={s.profile} />}
        <TemperatureRow
          temperature={screen?.temperature ?? null}
          unit={unit}
          onUnit={(next) => void rigOps.setScreenUnit(next)}
        />
        <TargetRow
          target={screen?.target ?? null}
          targetRange={screen?.targetRange ?? null}
          offsetText={screen?.quickAdjustSession ? screen.offsetText : null}
          unit={unit}
          connected={s.connected}
          heating={s.heating}
          lowerAllowed={screen?.canNudgeDown ?? false}
          raiseAllowed={screen?.canNudgeUp ?? false}
          stepperHidden={screen?.stepperHidden ?? true}
          raiseLabel={screen?.raiseLabel ?? ""}
          lowerLabel={screen?.lowerLabel ?? ""}
        />
        <HeatModes
          modes={vocabulary?.heatModes ?? []}
          active={screen?.effectiveMode ?? s.heatMode}
          disabled={screen?.modesLocked ?? true}
          onSelect={(code) => void rigOps.setHeatMode(code)}
        />
      </section>
      <div class="ctl-lower">
        {custom && <DeviceCurveEditor />}
        {/* No child rather than "": Preact writes an empty text node again on every render. */}
        <p class="countdown-line" aria-live="polite">
          {s.heating && s.countdown > 0 ? `${s.countdown}s remaining` : null}
        </p>
      </div>
      <section class="ctl-right">
        <FireControl
          session={s}
          canAddTime={screen?.canAddTime ?? false}
          addTimeLabel={screen?.addTimeLabel ?? ""}
          onFire={() => void rigOps.pressFire()}
          onStop={() => void rigOps.stopHeat()}
          onAddTime={() => void rigOps.addTime()}
        />
        {screen && (
          <HoldSlot
            setByCurve={custom}
            duration={screen.holdDuration}
            range={vocabulary?.ranges.holdDuration ?? null}
            disabled={screen.holdTimeLocked}
            onCommit={(text) => void rigOps.commitHoldText(text)}
            onSlide={(seconds) => void updateHoldDuration(s.profile, seconds)}
            onSlideSettled={sendHold}
          />
        )}
      </section>
    </div>
  );
}
