import { call } from "../host/commands";
import type { DeviceType, RigState } from "./rigState";

// The rig operations the screens use. Every rule and limit lives in C++; these only name the
// command and its arguments. Results are the operation's own (true when the frame was written),
// or null when the command itself failed.
export const rigOps = {
  connect: (deviceType: DeviceType) => call<boolean>("rig_connect", { deviceType }),
  disconnect: () => call("rig_disconnect"),
  startBackgroundScan: () => call("rig_start_background_scan"),
  stopBackgroundScan: () => call("rig_stop_background_scan"),
  clearError: () => call("rig_clear_error"),
  controlsState: () => call<{ connecting: boolean; error: string | null }>("rig_controls_state"),
  getState: () => call<RigState>("rig_get_state"),
  setProfile: (profile: number) => call<boolean>("rig_set_profile", { profile }),
  setHeatMode: (mode: number) => call<boolean>("rig_set_heat_mode", { mode }),
  setHoldTime: (seconds: number, profile: number) => call<boolean>("rig_set_hold_time", { seconds, profile }),
  /** The screen's unit; the rig's own display follows where it can. */
  setScreenUnit: (unit: "F" | "C") => call("rig_set_screen_unit", { unit }),
  /** Commits typed target text, read in the screen's unit; answers the number read, or null. */
  setTargetText: (text: string) => call<{ typed: number | null }>("rig_set_target_text", { text }),
  /** One stepper value in the screen's unit. */
  stepTarget: (value: number) => call<boolean>("rig_step_target", { value }),
  /** Commits typed hold-time text for the active profile. */
  commitHoldText: (text: string) => call("rig_commit_hold_text", { text }),
  nudgeTemp: (direction: 1 | -1) => call<boolean>("rig_nudge_temp", { direction }),
  startHeat: () => call<boolean>("rig_start_heat"),
  stopHeat: () => call<boolean>("rig_stop_heat"),
  stealthFire: () => call<boolean>("rig_stealth_fire"),
  /** Stop when the controller says heating, else start (in stealth with Advanced stealth on). */
  pressFire: () => call<boolean>("rig_press_fire"),
  addTime: () => call<boolean>("rig_add_time"),
};

export type RigOps = typeof rigOps;
