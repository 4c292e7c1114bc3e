import { useEffect, useState } from "preact/hooks";
import { host } from "../host/host";
import type { RigState } from "../rig/rigState";
import type { SheetName } from "../shell/DeviceBar";
import { type SettingsView, useAppSettings } from "./appSettings";
import { AutoConnectInfoDialog } from "./AutoConnectInfoDialog";
import { CleaningDialog } from "./CleaningDialog";
import { LightsSheet } from "./LightsSheet";
import { LowBatteryDialog } from "./LowBatteryDialog";
import { SettingsSheet } from "./SettingsSheet";
import { ShareDialog } from "./ShareDialog";
import { StatsSheet } from "./StatsSheet";

export type SettingsDialog = "cleaning" | "autoConnectInfo" | "share" | null;

export interface SettingsLayer {
  view: SettingsView | null;
  dialog: SettingsDialog;
  openDialog: (dialog: SettingsDialog) => void;
  lowBatteryOpen: boolean;
  closeLowBattery: () => void;
}

/** The settings, which dialog is open, and the low-battery dialog that C++ opens. */
export function useSettingsLayer(): SettingsLayer {
  const view = useAppSettings();
  const [dialog, openDialog] = useState<SettingsDialog>(null);
  const [lowBatteryOpen, setLowBatteryOpen] = useState(false);
  useEffect(() => host().on("settings:low_battery", () => setLowBatteryOpen(true)), []);
  return { view, dialog, openDialog, lowBatteryOpen, closeLowBattery: () => setLowBatteryOpen(false) };
}

export function SheetContent({ sheet, state, layer }: { sheet: SheetName; state: RigState; layer: SettingsLayer }) {
  if (sheet === "stats") return <StatsSheet stats={state.connected ? state.stats : null} />;
  if (!layer.view) return null;
  if (sheet === "lights") return <LightsSheet state={state} view={layer.view} />;
  return (
    <SettingsSheet
      state={state}
      view={layer.view}
      onOpenCleaning={() => layer.openDialog("cleaning")}
      onOpenAutoConnectInfo={() => layer.openDialog("autoConnectInfo")}
    />
  );
}

export function SettingsDialogs({ state, layer }: { state: RigState; layer: SettingsLayer }) {
  const close = () => layer.openDialog(null);
  return (
    <>
      <CleaningDialog open={layer.dialog === "cleaning"} onClose={close} />
      <AutoConnectInfoDialog open={layer.dialog === "autoConnectInfo"} onClose={close} />
      <ShareDialog open={layer.dialog === "share"} onClose={close} state={state} />
      <LowBatteryDialog open={layer.lowBatteryOpen} battery={state.battery} onClose={layer.closeLowBattery} />
    </>
  );
}
