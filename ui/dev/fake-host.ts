// Dev only: a stand-in for the application host so the page can be looked at in a plain
// browser. The scene comes from the address: ?scene=connect|connecting|error|loading|syncing|
// control|heating|custom|celsius|hold|sheet. Never part of the shipped page.

import { screenFixture } from "../src/test/screenFixture";
import { modelsFixture, vocabularyFixture } from "../src/test/vocabularyFixture";

type Handler = (payload: any) => void;

const params = new URLSearchParams(location.search);
const scene = params.get("scene") ?? "control";
const handlers = new Map<string, Set<Handler>>();

const vocabulary = vocabularyFixture;

const connected = {
  connected: true,
  deviceType: "switch2",
  temperature: 452,
  targetTemp: 480,
  battery: 72,
  profile: Number(params.get("profile") ?? 2),
  heatMode: 193,
  profileModes: { "1": 161, "2": 193, "3": 177, "4": 209, "5": 225 },
  profileTemps: { "1": 450, "2": 480, "3": 520, "4": 560, "5": 600 },
  a3ReceivedCount: 5,
  a9ReceivedCount: 3,
  linkFirmware: "2.1-261202-b",
  connectionId: 1,
};

const scenes: Record<string, { state?: object; controls?: object }> = {
  connect: {},
  connecting: { controls: { connecting: true, error: null } },
  error: { controls: { connecting: false, error: "Failed to connect. Make sure the device is on and nearby." } },
  loading: { state: { ...connected, a3ReceivedCount: 3, a9ReceivedCount: 0 } },
  syncing: { state: { ...connected, postConnectSyncing: true } },
  control: { state: connected },
  celsius: { state: { ...connected, rigUnit: "C" } },
  heating: {
    state: { ...connected, heating: true, countdown: 18, holdTime: 30, maxExtensions: 6, tempOffset: -10, charging: true },
  },
  custom: {
    state: {
      ...connected,
      profile: 5,
      profileModes: { ...connected.profileModes, "5": 241 },
      customCurve: [
        { tempF: 420, timeSecs: 0 },
        { tempF: 500, timeSecs: 20 },
        { tempF: 540, timeSecs: 45 },
        { tempF: 480, timeSecs: 70 },
      ],
      battery: 12,
    },
  },
  hold: { state: { ...connected, holdActive: true, battery: 30 } },
  sheet: { state: connected },
};

let state: Record<string, unknown> = { ...(scenes[scene]?.state ?? {}) };

function emit(name: string, payload: unknown) {
  for (const h of handlers.get(name) ?? []) h(payload);
}

function update(partial: Record<string, unknown>) {
  state = { ...state, ...partial };
  emit("rig:state", partial);
}

// What C++ would tell the control screen in each scene (cases of the shared table).
const screens: Record<string, string> = {
  celsius: "°C shows half degrees",
  heating: "heating with quick adjust",
  custom: "the active profile's reported mode wins",
  hold: "holding",
};

const answers: Record<string, (args: any) => unknown> = {
  rig_get_state: () => state,
  rig_models: () => modelsFixture,
  rig_screen_state: () => screenFixture(screens[scene] ?? (state.connected ? "connected and idle" : "before any rig")),
  profile_vocabulary: () => vocabulary,
  profile_hold_durations: () => ({ "1": 30, "2": 45, "3": 30, "4": 60, "5": 30 }),
  profile_update_hold_duration: ({ profile, seconds }) => ({ [String(profile)]: seconds }),
  rig_set_profile: ({ profile }) => update({ profile }),
  rig_set_heat_mode: ({ mode }) => update({ heatMode: mode, profileModes: { ...(state.profileModes as object), [String(state.profile)]: mode } }),
  rig_start_heat: () => update({ heating: true, countdown: 30 }),
  rig_stop_heat: () => update({ heating: false, countdown: 0 }),
  rig_disconnect: () => update({ connected: false }),
  store_get: () => (params.get("nav") === "hidden" ? "1" : null),
};

window.vorpinHost = {
  invoke: (name: string, args: Record<string, unknown> = {}) => {
    const answer = answers[name];
    return Promise.resolve(answer ? (answer(args) ?? null) : true) as Promise<any>;
  },
  on: (name: string, handler: Handler) => {
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name)!.add(handler);
    return () => handlers.get(name)!.delete(handler);
  },
};

const controls = scenes[scene]?.controls;
if (controls) setTimeout(() => emit("rig:controls", controls), 50);
if (scene === "sheet") setTimeout(() => document.querySelector<HTMLElement>("[data-sheet-toggle=lights]")?.click(), 200);
