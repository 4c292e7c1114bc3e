import { useEffect, useRef, useState } from "preact/hooks";
import type { Range } from "../../profiles/vocabulary";
import { blurOnEnter, keepSelectionOnMouseUp, selectOnFocus } from "../../ui/selectOnFocus";

/** The slider sends the hold time this long after its last movement. */
export const HOLD_SEND_DELAY_MS = 400;

interface Props {
  /** The curve's end point sets the hold time; the row keeps its space but is not shown. */
  setByCurve: boolean;
  duration: number;
  range: Range | null;
  disabled: boolean;
  /** Typed text (committed on leaving the field; C++ reads it). */
  onCommit: (text: string) => void;
  /** Every slider movement. */
  onSlide: (seconds: number) => void;
  /** The slider's value once it has rested for a moment. */
  onSlideSettled: (seconds: number) => void;
}

export function HoldSlot({ setByCurve, duration, range, disabled, onCommit, onSlide, onSlideSettled }: Props) {
  const [text, setText] = useState(String(duration));
  const [focused, setFocused] = useState(false);
  const [slider, setSlider] = useState(duration);
  const settle = useRef<ReturnType<typeof setTimeout>>();
  const settled = useRef(onSlideSettled);
  settled.current = onSlideSettled;

  useEffect(() => {
    if (!focused) setText(String(duration));
  }, [duration, focused]);
  useEffect(() => setSlider(duration), [duration]);
  useEffect(() => () => clearTimeout(settle.current), []);

  const commit = (value: string) => {
    setFocused(false);
    onCommit(value);
  };
  const slide = (seconds: number) => {
    setSlider(seconds);
    onSlide(seconds);
    clearTimeout(settle.current);
    settle.current = setTimeout(() => settled.current(seconds), HOLD_SEND_DELAY_MS);
  };

  const off = disabled || !range;
  const pct = range ? ((slider - range[0]) / (range[1] - range[0])) * 100 : 0;
  return (
    <div class="hold-slot">
      {setByCurve && <p class="hold-note">Hold time set by curve end point</p>}
      <div class={`hold-row${setByCurve ? " invisible" : ""}`} aria-hidden={setByCurve || undefined} inert={setByCurve}>
        <label class="hold-label" for="hold-seconds">
          Hold time
        </label>
        <span class="hold-input">
          <input
            id="hold-seconds"
            type="text"
            inputMode="numeric"
            autoComplete="off"
            aria-label="Hold time in seconds"
            value={text}
            disabled={off}
            onInput={(e) => setText(e.currentTarget.value)}
            onFocus={(e) => {
              setFocused(true);
              selectOnFocus(e);
            }}
            onMouseUp={keepSelectionOnMouseUp}
            onKeyDown={blurOnEnter}
            onBlur={(e) => commit(e.currentTarget.value)}
          />
          <span class="hold-unit">s</span>
        </span>
        <input
          class="hold-slider"
          type="range"
          min={range?.[0] ?? 0}
          max={range?.[1] ?? 0}
          step={1}
          value={slider}
          style={{ "--pct": `${pct}%` }}
          disabled={off}
          aria-label="Hold time"
          onInput={(e) => slide(Number(e.currentTarget.value))}
        />
      </div>
    </div>
  );
}
