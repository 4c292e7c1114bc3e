import type { TemperatureUnit } from "../../rig/controlScreen";

interface Props {
  /** In the screen's unit; null until known. */
  temperature: number | null;
  unit: TemperatureUnit;
  onUnit: (unit: TemperatureUnit) => void;
}

const UNITS: TemperatureUnit[] = ["F", "C"];

export function TemperatureRow({ temperature, unit, onUnit }: Props) {
  return (
    <div class="temperature-row">
      <div class="temperature" aria-live="off">
        <span class="temperature-value">{temperature ?? ""}</span>
        <span class="temperature-unit">°{unit}</span>
      </div>
      <div class="unit-toggle" role="group" aria-label="Temperature unit">
        {UNITS.map((u) => (
          <button key={u} type="button" class={u === unit ? "active" : undefined} aria-pressed={u === unit} onClick={() => onUnit(u)}>
            °{u}
          </button>
        ))}
      </div>
    </div>
  );
}
