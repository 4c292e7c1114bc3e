import { useEffect, useState } from "preact/hooks";

interface Props {
  value: number;
  min: number;
  max: number;
  step?: number;
  label: string;
  disabled?: boolean;
  /** The value while it moves (only shown). */
  onMove?: (value: number) => void;
  /** The value on release: pointer up, touch end or key up. */
  onRelease: (value: number) => void;
}

/** A slider whose value is sent once, when it is let go, also when it is let go where it was. */
export function ReleaseSlider({ value, min, max, step = 1, label, disabled, onMove, onRelease }: Props) {
  const [moving, setMoving] = useState<number | null>(null);
  useEffect(() => setMoving(null), [value]);
  const release = (e: { currentTarget: HTMLInputElement }) => {
    const next = Number(e.currentTarget.value);
    setMoving(null);
    onRelease(next);
  };
  return (
    <input
      type="range"
      class="slider"
      min={min}
      max={max}
      step={step}
      aria-label={label}
      disabled={disabled}
      value={moving ?? value}
      onInput={(e) => {
        const next = Number(e.currentTarget.value);
        setMoving(next);
        onMove?.(next);
      }}
      onPointerUp={release}
      onTouchEnd={release}
      onKeyUp={release}
    />
  );
}
