import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { host } from "../host/host";

export interface AppSettings {
  autoConnect: boolean;
  lowBatteryEnabled: boolean;
  lowBatteryThreshold: number;
  lowBatteryDismissed: boolean;
  advancedStealth: boolean;
  nativePromoDismissed: boolean;
  tamselShown: "yes" | "no" | null;
}

export interface Limit {
  min: number;
  max: number;
  step: number;
  maxDigits: number;
}

/** The settings and the sheets' limits, both from C++. */
export interface SettingsView {
  settings: AppSettings;
  limits: {
    autoOff: Limit;
    brightness: Limit;
    warnAt: Limit;
    deviceNameLength: number;
    savedShownMs: number;
  };
  /** Notes whose numbers C++ owns: "Up to 29 characters", "Heats the chamber to 200°F for 30s". */
  texts: { deviceNameNote: string; cleaningNote: string };
}

export type SettingName = keyof AppSettings;

/** Changes one setting through the C++ settings store, which decides what is stored. */
export function writeSetting<K extends SettingName>(name: K, value: AppSettings[K]): Promise<unknown> {
  return call("settings_write", { name, value });
}

/** Null until C++ has answered; then kept current by "settings:changed". */
export function useAppSettings(): SettingsView | null {
  const [view, setView] = useState<SettingsView | null>(null);
  useEffect(() => {
    let live = true;
    const off = host().on("settings:changed", (event) => {
      if (event?.settings) setView((v) => (v ? { ...v, settings: event.settings } : v));
    });
    void call<SettingsView>("settings_read").then((v) => live && v && setView(v));
    return () => {
      live = false;
      off();
    };
  }, []);
  return view;
}
