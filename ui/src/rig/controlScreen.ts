import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";

export type TemperatureUnit = "F" | "C";

/**
 * What the control screen shows and allows, decided by C++ in the screen's unit: read once at
 * start, then kept current by "rig:screen".
 */
export interface ControlScreenState {
  unit: TemperatureUnit;
  /** The current temperature in the screen's unit. */
  temperature: number;
  /** The target in the screen's unit; null while the rig has none. */
  target: number | null;
  /** The target stepper's range in the screen's unit. */
  targetRange: [number, number];
  /** "+10°F", "−3°C" during a quick-adjust session with an offset; else null. */
  offsetText: string | null;
  quickAdjust: boolean;
  quickAdjustSession: boolean;
  canNudgeUp: boolean;
  canNudgeDown: boolean;
  stepperHidden: boolean;
  canAddTime: boolean;
  effectiveMode: number;
  custom: boolean;
  /** The active profile's hold duration in seconds. */
  holdDuration: number;
  /** Heat modes take no choice (while hold is on). */
  modesLocked: boolean;
  /** The hold time takes no change (no rig, or hold is on). */
  holdTimeLocked: boolean;
  /** The stepper buttons' names: "Raise this session 5°F" in a session, else "Raise target". */
  raiseLabel: string;
  lowerLabel: string;
  /** The add-time button's text ("+10"). */
  addTimeLabel: string;
  /** The battery level's colour. */
  batteryColor: string;
}

export function useControlScreen(): ControlScreenState | null {
  return usePublished<ControlScreenState>("rig_screen_state", "rig:screen");
}

export interface Model {
  deviceType: "switch2" | "switchgo";
  name: string;
}

let models: Promise<Model[] | null> | null = null;

/** The rig models and their shown names, asked once. */
export function useModels(): Model[] {
  const [value, setValue] = useState<Model[]>([]);
  useEffect(() => {
    let live = true;
    models ??= call<Model[]>("rig_models");
    void models.then((m) => live && m && setValue(m));
    return () => {
      live = false;
    };
  }, []);
  return value;
}
