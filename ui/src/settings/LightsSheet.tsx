import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";
import type { RigState } from "../rig/rigState";
import { NumberBox } from "../ui/NumberBox";
import { ReleaseSlider } from "../ui/ReleaseSlider";
import { Switch } from "../ui/Switch";
import { type SettingsView, writeSetting } from "./appSettings";

/** One light mode as C++ publishes it for the rig's firmware. */
export interface LightModeEntry {
  value: number;
  name: string;
  category: "stealth" | "solid" | "theme";
  color?: string;
  colors?: string[];
  available: boolean;
  locked: boolean;
}

interface Props {
  state: Pick<RigState, "connected" | "brightness" | "lightMode" | "linkFirmware">;
  view: SettingsView;
}

function useLightModes(firmware: string | null): LightModeEntry[] {
  const [modes, setModes] = useState<LightModeEntry[]>([]);
  useEffect(() => {
    let live = true;
    void call<LightModeEntry[]>("rig_light_modes").then((list) => live && list && setModes(list));
    return () => {
      live = false;
    };
  }, [firmware]);
  return modes;
}

interface BrightnessView {
  /** 0 while Advanced stealth holds the rig dark, else the rig's brightness. */
  brightnessShown: number;
  /** Advanced stealth is on: the controls take nothing. */
  brightnessLocked: boolean;
}

function Brightness({ view }: Props) {
  const controls = usePublished<BrightnessView>("rig_controls_state", "rig:controls");
  const locked = controls?.brightnessLocked ?? true;
  const limit = view.limits.brightness;
  const [moving, setMoving] = useState<number | null>(null);
  const send = (percent: number) => {
    setMoving(null);
    void call("lights_set_brightness", { percent });
  };
  const value = controls?.brightnessShown ?? 0;
  return (
    <div class="setting-row stacked">
      <div class="setting-line">
        <span class="setting-label">Brightness</span>
        <NumberBox
          value={locked ? value : (moving ?? value)}
          min={limit.min}
          max={limit.max}
          maxDigits={limit.maxDigits}
          unit="%"
          label="LED brightness percent"
          disabled={locked}
          onCommit={send}
        />
      </div>
      <ReleaseSlider
        value={value}
        min={limit.min}
        max={limit.max}
        label="LED brightness"
        disabled={locked}
        onMove={setMoving}
        onRelease={send}
      />
    </div>
  );
}

function Swatch({ mode, active }: { mode: LightModeEntry; active: boolean }) {
  const look =
    mode.category === "solid"
      ? undefined
      : { background: `linear-gradient(135deg, ${(mode.colors ?? []).join(", ")})` };
  return (
    <button
      type="button"
      class={`swatch ${mode.category}${active ? " active" : ""}${mode.locked ? " locked" : ""}`}
      aria-pressed={active}
      disabled={mode.locked}
      title={mode.locked ? "Needs a firmware update" : undefined}
      data-light-mode={mode.value}
      onClick={() => void call("rig_set_light_mode", { mode: mode.value })}
    >
      {mode.category === "solid" ? (
        <span class="swatch-dot" style={{ background: mode.color }} aria-hidden="true" />
      ) : (
        <span class="swatch-fill" style={look} aria-hidden="true" />
      )}
      <span class="swatch-name">{mode.name}</span>
    </button>
  );
}

export function LightsSheet({ state, view }: Props) {
  const modes = useLightModes(state.connected ? state.linkFirmware : null);
  if (!state.connected) return <p class="sheet-empty">Connect a rig to change its lights.</p>;
  const solids = modes.filter((m) => m.category === "solid");
  const themes = modes.filter((m) => m.category === "theme" && (m.available || m.locked));
  const anyLocked = themes.some((m) => m.locked);
  return (
    <div class="settings lights">
      <Brightness state={state} view={view} />
      <div class="setting-row">
        <div class="setting-label">
          <span>Advanced stealth</span>
          <span class="setting-note">Lights stay off, even while firing</span>
        </div>
        <Switch
          checked={view.settings.advancedStealth}
          label="Advanced stealth"
          onChange={(on) => void writeSetting("advancedStealth", on)}
        />
      </div>
      <section class="swatch-group" aria-label="Solid colors">
        <h3>Solid colors</h3>
        <div class="swatch-grid">
          {solids.map((m) => (
            <Swatch key={m.value} mode={m} active={m.value === state.lightMode} />
          ))}
        </div>
      </section>
      <section class="swatch-group" aria-label="Themes">
        <h3>Themes</h3>
        {anyLocked && (
          <p class="setting-note">Update your rig's firmware in the Dr. Dabber app for the Christmas themes.</p>
        )}
        <div class="swatch-grid">
          {themes.map((m) => (
            <Swatch key={m.value} mode={m} active={m.value === state.lightMode} />
          ))}
        </div>
      </section>
    </div>
  );
}
