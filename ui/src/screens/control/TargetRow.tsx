import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import {
  CELSIUS_STEPPER_MAX,
  CELSIUS_STEPPER_MIN,
  celsiusToFahrenheit,
  fahrenheitDeltaToHalfCelsius,
  readScreenTemperature,
  readTemperatureEntry,
  TARGET_MAX_F,
  TARGET_MIN_F,
  toScreenUnit,
  type TemperatureUnit,
} from "../../profiles/units";
import { MinusIcon, PlusIcon } from "../../ui/icons";
import { blurOnEnter, keepSelectionOnMouseUp, selectOnFocus } from "../../ui/selectOnFocus";
import { TargetStepper } from "./targetStepper";

export interface TargetRowProps {
  targetTemp: number;
  tempOffset: number;
  unit: TemperatureUnit;
  connected: boolean;
  heating: boolean;
  /** Heating on a rig that takes session nudges. */
  quickAdjustSession: boolean;
  lowerAllowed: boolean;
  raiseAllowed: boolean;
  stepperHidden: boolean;
  onSetTemperature: (fahrenheit: number) => void;
  onNudge: (direction: 1 | -1) => void;
}

const STEPPER_BOUNDS: Record<TemperatureUnit, [number, number]> = {
  F: [TARGET_MIN_F, TARGET_MAX_F],
  C: [CELSIUS_STEPPER_MIN, CELSIUS_STEPPER_MAX],
};

function shownTarget(targetTemp: number, unit: TemperatureUnit): string {
  return targetTemp === 0 ? "" : String(toScreenUnit(targetTemp, unit));
}

/** "+10°F", "−3°C": the session's offset in the screen unit. */
export function offsetText(offsetF: number, unit: TemperatureUnit): string {
  const shown = unit === "C" ? fahrenheitDeltaToHalfCelsius(offsetF) : offsetF;
  return `${offsetF > 0 ? "+" : "\u2212"}${Math.abs(shown)}°${unit}`;
}

function typedCharacters(text: string, unit: TemperatureUnit): string {
  return text.replace(unit === "F" ? /[^\d]/g : /[^\d.,]/g, "");
}

export function TargetRow(props: TargetRowProps) {
  const { targetTemp, unit, heating, stepperHidden, quickAdjustSession } = props;
  const latest = useRef(props);
  latest.current = props;
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState(() => shownTarget(targetTemp, unit));
  const [focused, setFocused] = useState(false);
  const [, setTick] = useState(0);
  const stepper = useRef<TargetStepper>();
  stepper.current ??= new TargetStepper({
    send: (f) => latest.current.onSetTemperature(f),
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
    if (!held) setText(shownTarget(targetTemp, unit));
  }, [targetTemp, unit, held]);

  const commit = () => {
    setFocused(false);
    const fahrenheit = readTemperatureEntry(field.current!.value, unit);
    if (fahrenheit !== null) props.onSetTemperature(fahrenheit);
  };

  const press = (direction: 1 | -1) => {
    const p = latest.current;
    if (p.heating) {
      if (direction < 0 ? p.lowerAllowed : p.raiseAllowed) p.onNudge(direction);
      return;
    }
    // A typed value is committed before stepping on from it.
    if (document.activeElement === field.current) field.current!.blur();
    const [min, max] = STEPPER_BOUNDS[p.unit];
    const from = readScreenTemperature(field.current!.value, p.unit) ?? toScreenUnit(p.targetTemp, p.unit);
    stepper.current!.press({
      direction,
      from,
      min,
      max,
      toFahrenheit: p.unit === "C" ? celsiusToFahrenheit : (value) => value,
    });
  };
  const release = () => stepper.current!.release();

  const stepButton = (direction: 1 | -1) => {
    const lower = direction < 0;
    const allowed = lower ? props.lowerAllowed : props.raiseAllowed;
    const disabled = stepperHidden || !props.connected || (heating && !allowed);
    const name = quickAdjustSession
      ? `${lower ? "Lower" : "Raise"} this session 5°F`
      : `${lower ? "Lower" : "Raise"} target`;
    const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
      if ((e.key === " " || e.key === "Enter") && !e.repeat) {
        e.preventDefault();
        press(direction);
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
        onPointerDown={(e) => e.button === 0 && press(direction)}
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

  const offset = quickAdjustSession && props.tempOffset !== 0 ? offsetText(props.tempOffset, unit) : null;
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
