import { useState } from "preact/hooks";
import { call } from "../host/commands";
import { blurOnEnter, keepSelectionOnMouseUp, selectOnFocus } from "./selectOnFocus";

interface Props {
  value: number;
  min: number;
  max: number;
  /** How many digits the field takes (the highest value's), from C++. */
  maxDigits: number;
  unit: string;
  label: string;
  disabled?: boolean;
  /** Shown instead of "0" (and without the unit) while not focused. */
  zeroText?: string;
  onCommit: (value: number) => void;
}

/**
 * A compact numeric field: typing keeps digits only; leaving it (or Enter) asks C++ to read and
 * clamp the text, and commits the result when it differs from the value.
 */
export function NumberBox({ value, min, max, maxDigits, unit, label, disabled, zeroText, onCommit }: Props) {
  const [text, setText] = useState<string | null>(null); // null: not being edited
  const shown = text ?? (value === 0 && zeroText ? zeroText : String(value));
  const showsUnit = text !== null || !(value === 0 && zeroText);

  const commit = async (typed: string) => {
    setText(null);
    const answer = await call<{ value: number | null }>("settings_number_commit", { text: typed, value, min, max });
    if (answer && answer.value !== null) onCommit(answer.value);
  };

  return (
    <span class={`number-box${disabled ? " disabled" : ""}`}>
      <input
        type="text"
        inputMode="numeric"
        aria-label={label}
        disabled={disabled}
        value={shown}
        onFocus={(e) => {
          setText(String(value));
          e.currentTarget.value = String(value);
          selectOnFocus(e);
        }}
        onMouseUp={keepSelectionOnMouseUp}
        onInput={(e) => {
          const digits = e.currentTarget.value.replace(/\D/g, "").slice(0, maxDigits);
          e.currentTarget.value = digits;
          setText(digits);
        }}
        onKeyDown={blurOnEnter}
        onBlur={(e) => void commit(e.currentTarget.value)}
        size={Math.max(maxDigits, zeroText?.length ?? 0)}
      />
      {showsUnit && <span class="number-box-unit">{unit}</span>}
    </span>
  );
}
