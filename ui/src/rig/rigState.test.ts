import { describe, expect, it } from "vitest";
import { initialState, mergeState, type RigState } from "./rigState";

const heating: RigState = mergeState(initialState, {
  connected: true,
  heating: true,
  temperature: 400,
  profileTemps: { "1": 420, "2": 450 },
  customCurve: [{ tempF: 400, timeSecs: 0 }],
});

describe("mergeState", () => {
  it("takes the partial's known fields and drops unknown ones", () => {
    const next = mergeState(heating, { temperature: 405, countdown: 30, bogus: 1 } as Partial<RigState>);
    expect(next).not.toBe(heating);
    expect(next).toEqual({ ...heating, temperature: 405, countdown: 30 });
    expect("bogus" in next).toBe(false);
    expect(heating.temperature).toBe(400);
  });

  it.each([
    ["the same plain values", { temperature: 400, heating: true }],
    ["an equal map", { profileTemps: { "2": 450, "1": 420 } }],
    ["an equal list", { customCurve: [{ tempF: 400, timeSecs: 0 }] }],
    ["only unknown fields", { bogus: 3 } as Partial<RigState>],
    ["nothing", null],
  ])("gives back the same record for %s", (_, partial) => {
    expect(mergeState(heating, partial)).toBe(heating);
  });

  it.each([
    ["a map with another value", { profileTemps: { "1": 420, "2": 455 } }, "profileTemps"],
    ["a map with one key less", { profileTemps: { "1": 420 } }, "profileTemps"],
    ["a longer list", { customCurve: [{ tempF: 400, timeSecs: 0 }, { tempF: 450, timeSecs: 10 }] }, "customCurve"],
    ["null for a list", { customCurve: null } as unknown as Partial<RigState>, "customCurve"],
    ["a list for a map", { profileTemps: [] } as unknown as Partial<RigState>, "profileTemps"],
  ])("gives a new record for %s", (_, partial, key) => {
    const next = mergeState(heating, partial);
    expect(next).not.toBe(heating);
    expect(next[key as keyof RigState]).toEqual((partial as Record<string, unknown>)[key]);
  });
});
