import type { ComponentChildren, Ref } from "preact";
import { useModels } from "../rig/controlScreen";
import type { RigState } from "../rig/rigState";
import { BulbIcon, ChartIcon, CupIcon, GearIcon, PowerIcon, ShareIcon } from "../ui/icons";

export type SheetName = "settings" | "lights" | "stats";

const SHEET_TOGGLES: { sheet: SheetName; label: string; Icon: () => preact.JSX.Element }[] = [
  { sheet: "settings", label: "Settings", Icon: GearIcon },
  { sheet: "lights", label: "Light settings", Icon: BulbIcon },
  { sheet: "stats", label: "Stats", Icon: ChartIcon },
];

interface Props {
  state: Pick<RigState, "connected" | "deviceType" | "battery" | "charging">;
  /** The battery level's colour, as C++ decides it; null until known. */
  batteryColor: string | null;
  openSheet: SheetName | null;
  onToggleSheet: (sheet: SheetName) => void;
  toolsRef: Ref<HTMLDivElement>;
  onShare: () => void;
  onSupport: () => void;
  onDisconnect: () => void;
  /** Seasonal ornaments before and after the brand label. */
  brandBefore?: ComponentChildren;
  brandAfter?: ComponentChildren;
}



export function DeviceBar(props: Props) {
  const { state, batteryColor, openSheet, onToggleSheet, toolsRef, onShare, onSupport, onDisconnect } = props;
  const models = useModels();
  return (
    <header class="device-bar" data-device-bar>
      <div class="brand">
        <span class="brand-name">
          {props.brandBefore}Zeruzav
        </span>{" "}
        <span class="brand-sub">
          Switch Controller{props.brandAfter}
        </span>
      </div>
      <div class="bar-tools" ref={toolsRef}>
        {SHEET_TOGGLES.map(({ sheet, label, Icon }) => (
          <button
            key={sheet}
            type="button"
            class={`icon-btn bar-icon${openSheet === sheet ? " open" : ""}`}
            aria-label={label}
            title={label}
            aria-expanded={openSheet === sheet}
            aria-haspopup="dialog"
            data-sheet-toggle={sheet}
            onClick={() => onToggleSheet(sheet)}
          >
            <Icon />
          </button>
        ))}
        <button type="button" class="bar-btn" disabled={!state.connected} onClick={onShare}>
          <ShareIcon />
          <span>Share profiles</span>
        </button>
        <button type="button" class="bar-btn" onClick={onSupport}>
          <CupIcon />
          <span>Buy me a dab</span>
        </button>
      </div>
      {state.connected && (
        <div class="bar-link">
          <span class="link-chip">
            <span class="link-dot" aria-hidden="true" />
            <span class="link-model">{models.find((m) => m.deviceType === state.deviceType)?.name ?? ""}</span>
            <span class="link-battery" style={{ color: batteryColor ?? undefined }}>
              {state.charging && "⚡"}
              {state.battery}%
            </span>
          </span>
          <button type="button" class="bar-btn" onClick={onDisconnect}>
            <PowerIcon />
            <span>Disconnect</span>
          </button>
        </div>
      )}
    </header>
  );
}
