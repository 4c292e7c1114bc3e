import { act } from "@testing-library/preact";
import type { EventHandler } from "../host/host";

export type Answer = (args: Record<string, any>) => unknown;

export const vocabularyFixture = {
  heatModes: [
    { shareIndex: 0, code: 161, key: "steady", name: "Steady", icon: "M1 5h12" },
    { shareIndex: 1, code: 177, key: "ascent", name: "Ascent", icon: "M1 8 L13 2" },
    { shareIndex: 2, code: 193, key: "descent", name: "Descent", icon: "M1 2 L13 8" },
    { shareIndex: 3, code: 209, key: "valley", name: "Valley", icon: "M1 3 Q7 10 13 3" },
    { shareIndex: 4, code: 225, key: "hill", name: "Hill", icon: "M1 7 Q7 0 13 7" },
    { shareIndex: 5, code: 241, key: "custom", name: "Custom", icon: null },
  ],
  profileColors: [
    { fill: "#a855f7", text: "#ffffff" },
    { fill: "#3b82f6", text: "#ffffff" },
    { fill: "#06b6d4", text: "#ffffff" },
    { fill: "#f97316", text: "#ffffff" },
    { fill: "#ffffff", text: "#1a1a2e" },
  ],
  unknownProfileColors: { fill: "#ff6b35", text: "#ffffff" },
  ranges: { targetF: [300, 650], targetC: [149, 343], holdDuration: [15, 90] },
  curve: { minTempF: 250, maxTempF: 650, maxTimeSecs: 90 },
};

/**
 * A stand-in for window.vorpinHost: records every command, answers the ones given (others are
 * refused as unknown, as the real host does) and lets a test push events.
 */
export function installFakeHost(answers: Record<string, Answer> = {}) {
  const calls: { name: string; args: Record<string, any> }[] = [];
  const handlers = new Map<string, Set<EventHandler>>();
  const all: Record<string, Answer> = {
    rig_get_state: () => null,
    store_get: () => null,
    profile_vocabulary: () => vocabularyFixture,
    profile_hold_durations: () => ({ "1": 30, "2": 30, "3": 30, "4": 30, "5": 30 }),
    ...answers,
  };
  window.vorpinHost = {
    invoke: async <T>(name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      const answer = all[name];
      if (!answer) throw new Error(`Unknown command: ${name}`);
      return answer(args) as T;
    },
    on: (name, handler) => {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(handler);
      return () => handlers.get(name)!.delete(handler);
    },
  };
  return {
    calls,
    /** Names of the commands called, in order, without the start-up reads. */
    sent: (prefix = "") => calls.filter((c) => c.name.startsWith(prefix)).map((c) => c.name),
    argsOf: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
    emit: (name: string, payload: unknown) =>
      act(() => {
        for (const h of handlers.get(name) ?? []) h(payload);
      }),
  };
}

/** Lets pending command answers and the renders they cause run. */
export async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}
