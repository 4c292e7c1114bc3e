// The screens' copy of the rig's state record. C++ publishes only the fields that changed
// ("rig:state"); the page starts from the initial record and merges every partial it gets.

export type DeviceType = "switch2" | "switchgo";

export interface CurvePoint {
  tempF: number;
  timeSecs: number;
}

export interface RigStats {
  favoriteTempF: number;
  totalHeatingCycles: number;
  mostCyclesInADay: number;
  totalChargeCycles: number;
  favoriteHeatingProfile: number;
  favoriteHoldTime: number;
  totalTimeSeconds: number;
}

/** Per-profile maps are keyed by the profile number as decimal text ("1" to "5"). */
export type ProfileMap<T> = Record<string, T>;

export interface RigState {
  connected: boolean;
  deviceType: DeviceType | null;
  temperature: number;
  targetTemp: number;
  heating: boolean;
  countdown: number;
  battery: number;
  profile: number;
  heatMode: number;
  profileTemps: ProfileMap<number>;
  profileModes: ProfileMap<number>;
  holdActive: boolean;
  haptic: boolean;
  brightness: number;
  autoShutOff: number;
  charging: boolean;
  lightMode: number;
  holdTime: number;
  profileHoldTimes: ProfileMap<number>;
  customCurve: CurvePoint[];
  profileCustomCurves: ProfileMap<CurvePoint[]>;
  a3ReceivedCount: number;
  a9ReceivedCount: number;
  stats: RigStats | null;
  sessionExtend: number;
  sessionMaxReached: boolean;
  maxExtensions: number;
  postConnectSyncing: boolean;
  rigUnit: "F" | "C";
  tempOffset: number;
  connectionId: number;
  linkSerial: string | null;
  linkName: string | null;
  linkA3: number;
  linkFirmware: string | null;
}

export const initialState: Readonly<RigState> = Object.freeze({
  connected: false,
  deviceType: null,
  temperature: 0,
  targetTemp: 0,
  heating: false,
  countdown: 0,
  battery: 0,
  profile: 0,
  heatMode: 0,
  profileTemps: {},
  profileModes: {},
  holdActive: false,
  haptic: true,
  brightness: 100,
  autoShutOff: 15,
  charging: false,
  lightMode: 26,
  holdTime: 0,
  profileHoldTimes: {},
  customCurve: [],
  profileCustomCurves: {},
  a3ReceivedCount: 0,
  a9ReceivedCount: 0,
  stats: null,
  sessionExtend: 0,
  sessionMaxReached: false,
  maxExtensions: 0,
  postConnectSyncing: false,
  rigUnit: "F",
  tempOffset: 0,
  connectionId: 0,
  linkSerial: null,
  linkName: null,
  linkA3: 0,
  linkFirmware: null,
});

/** Later fields win; fields the record does not know are dropped. A partial that changes
 * nothing gives back the same record, so the screens do not redraw for it. */
export function mergeState(state: RigState, partial: Partial<RigState> | null | undefined): RigState {
  if (!partial || typeof partial !== "object") return state;
  let next: Record<string, unknown> | null = null;
  for (const [key, value] of Object.entries(partial)) {
    if (!(key in initialState) || sameValue(state[key as keyof RigState], value)) continue;
    next ??= { ...state };
    next[key] = value;
  }
  return (next as unknown as RigState | null) ?? state;
}

/** Equal as JSON values: the host sends plain numbers, texts, lists and objects. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}
