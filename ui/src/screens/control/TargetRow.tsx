import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { TemperatureUnit } from "../../rig/controlScreen";
import { rigOps } from "../../rig/rigControls";
import { MinusIcon, PlusIcon } from "../../ui/icons";
import { blurOnEnter, keepSelectionOnMouseUp, selectOnFocus } from "../../ui/selectOnFocus";
import { TargetStepper } from "./targetStepper";

export interface TargetRowProps {
  /** The target in the screen's unit; null while the rig has none. */
  target: number | null;
  /** The stepper's range in the screen's unit; null until known. */
  targetRange: [number, number] | null;
  /** The session's offset as shown ("+10°F"), or null. */
  offsetText: string | null;
  unit: TemperatureUnit;
  connected: boolean;
  heating: boolean;
  lowerAllowed: boolean;
  raiseAllowed: boolean;
  stepperHidden: boolean;
  raiseLabel: string;
  lowerLabel: string;
}

function shownTarget(target: number | null): string {
  return target === null ? "" : String(target);
}

function typedCharacters(text: string, unit: TemperatureUnit): string {
  return text.replace(unit === "F" ? /[^\d]/g : /[^\d.,]/g, "");
}

export function TargetRow(props: TargetRowProps) {
  const { target, unit, heating, stepperHidden } = props;
  const latest = useRef(props);
  latest.current = props;
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState(() => shownTarget(target));
  const [focused, setFocused] = useState(false);
  const [, setTick] = useState(0);
  const stepper = useRef<TargetStepper>();
  stepper.current ??= new TargetStepper({
    send: (value) => void rigOps.stepTarget(value),
    show: (value) => setText(String(value)),
    changed: () => setTick((t) => t + 1),
  });
  const { stepping, guarded } = stepper.current;
  const held = focused || stepping || guarded;

  useEffect(() => () => stepper.current!.dispose(), []);
  useEffect(() => {
    if (heating) stepper.current!.cancel();
  }, [heating]);
  useEffect(() => {
    if (!held) setText(shownTarget(target));
  }, [target, unit, held]);

  // C++ reads the typed text in the screen's unit; its answer is the number it read, if any.
  const committed = useRef<Promise<number | null>>(Promise.resolve(null));
  const commit = () => {
    setFocused(false);
    committed.current = rigOps.setTargetText(field.current!.value).then((answer) => answer?.typed ?? null);
  };

  // A press that ended before its stepping could start still takes its one step.
  const pressed = useRef(0);
  const press = async (direction: 1 | -1) => {
    const p = latest.current;
    if (p.heating) {
      if (direction < 0 ? p.lowerAllowed : p.raiseAllowed) void rigOps.nudgeTemp(direction);
      return;
    }
    if (!p.targetRange) return;
    const press = ++pressed.current;
    // A typed value is committed before stepping on from it.
    const typed = document.activeElement === field.current;
    if (typed) field.current!.blur();
    const from = (typed ? await committed.current : null) ?? latest.current.target;
    if (from === null) return;
    const [min, max] = latest.current.targetRange ?? p.targetRange;
    stepper.current!.press({ direction, from, min, max });
    if (press !== pressed.current) stepper.current!.release();
  };
  const release = () => {
    ++pressed.current;
    stepper.current!.release();
  };

  const stepButton = (direction: 1 | -1) => {
    const lower = direction < 0;
    const allowed = lower ? props.lowerAllowed : props.raiseAllowed;
    const disabled = stepperHidden || !props.connected || (heating && !allowed);
    const name = lower ? props.lowerLabel : props.raiseLabel;
    const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
      if ((e.key === " " || e.key === "Enter") && !e.repeat) {
        e.preventDefault();
        void press(direction);
      }
    };
    const onKeyUp = (e: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
      if (e.key === " " || e.key === "Enter") release();
    };
    return (
      <button
        type="button"
        class={`step-btn${stepperHidden ? " invisible" : ""}`}
        aria-label={name}
        title={name}
        disabled={disabled}
        tabIndex={stepperHidden ? -1 : undefined}
        aria-hidden={stepperHidden || undefined}
        onPointerDown={(e) => e.button === 0 && void press(direction)}
        onPointerUp={release}
        onPointerLeave={release}
        onPointerCancel={release}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
      >
        {lower ? <MinusIcon /> : <PlusIcon />}
      </button>
    );
  };

  const offset = props.offsetText;
  return (
    <div class="target-row">
      {stepButton(-1)}
      <label class="target-field">
        <span class="target-label">
          Target
          {offset && <span class="target-offset"> {offset}</span>}
        </span>
        <span class="target-input">
          <input
            ref={field}
            class={text.length > 3 ? "long" : undefined}
            type="text"
            inputMode={unit === "C" ? "decimal" : "numeric"}
            autoComplete="off"
            spellcheck={false}
            value={text}
            disabled={!props.connected}
            onInput={(e) => {
              const typed = typedCharacters(e.currentTarget.value, unit);
              if (typed !== e.currentTarget.value) e.currentTarget.value = typed;
              setText(typed);
            }}
            onFocus={(e) => {
              setFocused(true);
              selectOnFocus(e);
            }}
            onMouseUp={keepSelectionOnMouseUp}
            onKeyDown={blurOnEnter}
            onBlur={commit}
          />
          <span class="target-unit">°{unit}</span>
        </span>
      </label>
      {stepButton(1)}
    </div>
  );
}
