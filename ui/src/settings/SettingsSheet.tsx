import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import type { RigState } from "../rig/rigState";
import { NumberBox } from "../ui/NumberBox";
import { ReleaseSlider } from "../ui/ReleaseSlider";
import { keepSelectionOnMouseUp, selectOnFocus } from "../ui/selectOnFocus";
import { Switch } from "../ui/Switch";
import { type SettingsView, writeSetting } from "./appSettings";
import { InfoIcon } from "../ui/icons";

interface Props {
  state: Pick<RigState, "connected" | "haptic" | "autoShutOff" | "connectionId">;
  view: SettingsView;
  onOpenCleaning: () => void;
  onOpenAutoConnectInfo: () => void;
}

type SaveState = "idle" | "saving" | "saved";

/** The rig's name field: filled from the rig when it connects, emptied when it goes. */
function useDeviceName(connected: boolean, connectionId: number) {
  const [name, setName] = useState("");
  useEffect(() => {
    if (!connected) {
      setName("");
      return;
    }
    let live = true;
    void call<string | null>("rig_get_device_name").then((stored) => {
      if (live && typeof stored === "string" && stored) setName(stored);
    });
    return () => {
      live = false;
    };
  }, [connected, connectionId]);
  return [name, setName] as const;
}

function DeviceName({ state, view }: Pick<Props, "state" | "view">) {
  const [name, setName] = useDeviceName(state.connected, state.connectionId);
  const [save, setSave] = useState<SaveState>("idle");
  useEffect(() => {
    if (save !== "saved") return;
    const timer = setTimeout(() => setSave("idle"), view.limits.savedShownMs);
    return () => clearTimeout(timer);
  }, [save]);

  const onSave = async () => {
    setSave("saving");
    const ok = await call<boolean>("settings_save_device_name", { name });
    setSave(ok ? "saved" : "idle");
  };
  return (
    <div class="setting-row stacked">
      <div class="setting-label">
        <span>Device name</span>
        <span class="setting-note">{view.texts.deviceNameNote}</span>
      </div>
      <div class="name-field">
        <input
          type="text"
          class="text-field"
          placeholder="Name your device"
          aria-label="Device name"
          maxLength={view.limits.deviceNameLength}
          value={name}
          onInput={(e) => setName(e.currentTarget.value)}
          onFocus={selectOnFocus}
          onMouseUp={keepSelectionOnMouseUp}
        />
        <button type="button" class="btn-small" disabled={save === "saving" || name.trim() === ""} onClick={onSave}>
          {save === "saving" ? "…" : save === "saved" ? "Saved" : "Save"}
        </button>
      </div>
    </div>
  );
}

function AutoOff({ state, view }: Pick<Props, "state" | "view">) {
  const [moving, setMoving] = useState<number | null>(null);
  const limit = view.limits.autoOff;
  const send = (minutes: number) => {
    setMoving(null);
    void call("rig_set_auto_shut_off", { minutes });
  };
  return (
    <div class="setting-row stacked">
      <div class="setting-line">
        <span class="setting-label">Auto off</span>
        <NumberBox
          value={moving ?? state.autoShutOff}
          min={limit.min}
          max={limit.max}
          maxDigits={limit.maxDigits}
          unit="m"
          zeroText="Off"
          label="Auto off in minutes"
          onCommit={send}
        />
      </div>
      <ReleaseSlider
        value={state.autoShutOff}
        min={limit.min}
        max={limit.max}
        label="Auto off in minutes"
        onMove={setMoving}
        onRelease={send}
      />
    </div>
  );
}

function ThisRig(props: Props) {
  const { state } = props;
  if (!state.connected) return <p class="sheet-empty">Connect a rig to change its settings.</p>;
  return (
    <>
      <div class="setting-row">
        <span class="setting-label">Haptics</span>
        <Switch
          checked={state.haptic}
          label="Haptics"
          onChange={(enabled) => void call("rig_set_haptic", { enabled })}
        />
      </div>
      <AutoOff {...props} />
      <DeviceName {...props} />
      <div class="setting-row">
        <div class="setting-label">
          <span>Cleaning assist</span>
          <span class="setting-note">{props.view.texts.cleaningNote}</span>
        </div>
        <button type="button" class="btn-small" onClick={props.onOpenCleaning}>
          Open
        </button>
      </div>
    </>
  );
}

function ThisApp({ view, onOpenAutoConnectInfo }: Props) {
  const { settings, limits } = view;
  const [moving, setMoving] = useState<number | null>(null);
  return (
    <>
      <div class="setting-row">
        <span class="setting-label with-info">
          Auto connect (experimental)
          <button
            type="button"
            class="icon-btn info-btn"
            title="Why is this experimental?"
            aria-label="Auto connect info"
            onClick={onOpenAutoConnectInfo}
          >
            <InfoIcon />
          </button>
        </span>
        <Switch
          checked={settings.autoConnect}
          label="Auto connect (experimental)"
          onChange={(on) => void writeSetting("autoConnect", on)}
        />
      </div>
      <div class="setting-row">
        <span class="setting-label">Low battery warning</span>
        <Switch
          checked={settings.lowBatteryEnabled}
          label="Low battery warning"
          onChange={(on) => void writeSetting("lowBatteryEnabled", on)}
        />
      </div>
      {settings.lowBatteryEnabled && (
        <div class="setting-row stacked">
          <div class="setting-line">
            <span class="setting-label">Warn at</span>
            <span class="setting-value">{moving ?? settings.lowBatteryThreshold}%</span>
          </div>
          <ReleaseSlider
            value={settings.lowBatteryThreshold}
            min={limits.warnAt.min}
            max={limits.warnAt.max}
            step={limits.warnAt.step}
            label="Low battery warning level"
            onMove={setMoving}
            onRelease={(value) => {
              setMoving(null);
              void writeSetting("lowBatteryThreshold", value);
            }}
          />
        </div>
      )}
    </>
  );
}

export function SettingsSheet(props: Props) {
  return (
    <div class="settings">
      <section class="setting-group" aria-label="This rig">
        <h3>This rig</h3>
        <ThisRig {...props} />
      </section>
      <section class="setting-group" aria-label="This app">
        <h3>This app</h3>
        <ThisApp {...props} />
      </section>
    </div>
  );
}
