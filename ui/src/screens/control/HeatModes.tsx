import type { HeatModeInfo } from "../../profiles/vocabulary";

interface Props {
  modes: HeatModeInfo[];
  active: number;
  disabled: boolean;
  onSelect: (code: number) => void;
}

export function HeatModes({ modes, active, disabled, onSelect }: Props) {
  return (
    <div class="heat-modes">
      <span class="field-label">Heat mode</span>
      <div class="mode-buttons">
        {modes.map((m) => (
          <button
            key={m.code}
            type="button"
            class={`mode-btn ${m.key}${m.code === active ? " active" : ""}`}
            aria-pressed={m.code === active}
            disabled={disabled}
            onClick={() => onSelect(m.code)}
          >
            {m.icon && (
              <svg class="mode-icon" viewBox="0 0 14 10" width="21" height="15" aria-hidden="true">
                <path d={m.icon} />
              </svg>
            )}
            <span>{m.name}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
