import { fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { RigState } from "../../rig/rigState";
import { App } from "../../shell/App";
import { installFakeHost, settle, type Answer } from "../../test/fakeHost";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const rig: Partial<RigState> = {
  connected: true,
  deviceType: "switch2",
  temperature: 440,
  targetTemp: 450,
  profile: 2,
  heatMode: 161,
  profileModes: { "2": 161 },
  a3ReceivedCount: 5,
  a9ReceivedCount: 1,
};

const rigCommands = Object.fromEntries(
  [
    "rig_set_temperature",
    "rig_nudge_temp",
    "rig_start_heat",
    "rig_stop_heat",
    "rig_stealth_fire",
    "rig_add_time",
    "rig_set_hold_time",
    "rig_toggle_hold",
    "rig_set_rig_unit",
  ].map((name) => [name, () => true]),
);

async function connected(state: Partial<RigState> = {}, answers: Record<string, Answer> = {}) {
  const host = installFakeHost({
    rig_has_quick_adjust: () => false,
    profile_update_hold_duration: ({ profile, seconds }) => ({ [profile]: Math.min(90, Math.max(15, seconds)) }),
    ...rigCommands,
    ...answers,
  });
  render(<App />);
  await settle();
  host.emit("rig:state", { ...rig, ...state });
  await settle();
  return host;
}

const field = () => screen.getByRole("textbox", { name: /Target/ }) as HTMLInputElement;
// Buttons hidden from assistive technology have no accessible name; find those by their label.
const button = (name: string) =>
  screen.queryByRole("button", { name }) ?? document.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;
const press = (b: HTMLElement) => {
  fireEvent.pointerDown(b, { button: 0 });
  fireEvent.pointerUp(b, { button: 0 });
};

describe("target field", () => {
  test.each([
    ["F", "280", 280], // the binding in C++ raises it to 300
    ["C", "176,5", 350],
    ["C", "343.5", 650],
  ])("in °%s typing %s sends %i °F on leaving the field", async (unit, typed, sent) => {
    const host = await connected();
    if (unit === "C") fireEvent.click(button("°C"));
    fireEvent.focus(field());
    fireEvent.input(field(), { target: { value: typed } });
    fireEvent.blur(field());
    expect(host.argsOf("rig_set_temperature")).toEqual([{ temp: sent }]);
  });

  test("an unreadable entry sends nothing and the field shows the target again", async () => {
    const host = await connected();
    fireEvent.focus(field());
    fireEvent.input(field(), { target: { value: "" } });
    fireEvent.blur(field());
    await settle();
    expect(host.sent("rig_set_temperature")).toEqual([]);
    expect(field().value).toBe("450");
  });

  test("a stepped value is not undone by the rig's echo for 400 ms after the release", async () => {
    const host = await connected();
    press(button("Raise target"));
    expect(host.argsOf("rig_set_temperature")).toEqual([{ temp: 451 }]);
    host.emit("rig:state", { targetTemp: 450 });
    expect(field().value).toBe("451");
    vi.advanceTimersByTime(400);
    await settle();
    expect(field().value).toBe("450");
  });
});

describe("stepper during a session", () => {
  test("on firmware without quick adjust both buttons are invisible and out of reach", async () => {
    await connected({ heating: true, countdown: 20 });
    for (const name of ["Lower target", "Raise target"]) {
      const b = button(name);
      expect([b.classList.contains("invisible"), b.tabIndex, b.hasAttribute("disabled")]).toEqual([true, -1, true]);
    }
  });

  test("with quick adjust at +50 °F only lowering is offered, as a nudge, and the offset is shown", async () => {
    const host = await connected({ heating: true, countdown: 20, tempOffset: 50 }, { rig_has_quick_adjust: () => true });
    expect(button("Raise this session 5°F").hasAttribute("disabled")).toBe(true);
    const lower = button("Lower this session 5°F");
    expect(lower.hasAttribute("disabled")).toBe(false);
    press(lower);
    expect(host.argsOf("rig_nudge_temp")).toEqual([{ direction: -1 }]);
    expect(host.sent("rig_set_temperature")).toEqual([]);
    expect(screen.getByText(/\+50°F/)).toBeTruthy();
    fireEvent.click(button("°C"));
    host.emit("rig:state", { tempOffset: -5 });
    expect(screen.getByText(/\u22123°C/)).toBeTruthy();
  });
});

describe("fire control", () => {
  test("Fire leaves the choice between start, stealth start and stop to the host", async () => {
    const host = await connected({}, { rig_press_fire: () => true });
    fireEvent.click(button("Fire"));
    await settle();
    expect(host.sent("rig_")).toContain("rig_press_fire");
    expect(host.sent("rig_s").filter((n) => n !== "rig_set_hold_time")).toEqual([]);
  });

  test.each([
    [80, 0, 6, false, true],
    [81, 0, 6, false, false],
    [40, 6, 6, false, false],
    [40, 1, 6, true, false],
  ])("countdown %i, %i of %i extensions, ceiling %s: +10 offered %s", async (countdown, sessionExtend, maxExtensions, sessionMaxReached, shown) => {
    await connected({ heating: true, countdown, sessionExtend, maxExtensions, sessionMaxReached });
    expect(screen.queryByRole("button", { name: "+10" }) !== null).toBe(shown);
    expect(screen.getByText(`${countdown}s remaining`)).toBeTruthy();
  });
});

describe("hold time", () => {
  test("moving the slider stores each value and sends one setHoldTime 400 ms after the last", async () => {
    const host = await connected();
    const slider = screen.getByRole("slider", { name: "Hold time" });
    for (const seconds of [33, 37, 41, 45]) {
      fireEvent.input(slider, { target: { value: String(seconds) } });
      vi.advanceTimersByTime(250);
    }
    await settle();
    expect(host.argsOf("profile_update_hold_duration").map((a) => a.seconds)).toEqual([33, 37, 41, 45]);
    vi.advanceTimersByTime(149);
    expect(host.sent("rig_set_hold_time")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(host.argsOf("rig_set_hold_time")).toEqual([{ seconds: 45, profile: 2 }]);
  });

  test("a typed hold time goes out clamped by C++ at once", async () => {
    const host = await connected();
    const input = screen.getByRole("textbox", { name: "Hold time in seconds" });
    fireEvent.focus(input);
    fireEvent.input(input, { target: { value: "120s" } });
    fireEvent.blur(input);
    await settle();
    expect(host.argsOf("profile_update_hold_duration")).toEqual([{ profile: 2, seconds: 120 }]);
    expect(host.argsOf("rig_set_hold_time")).toEqual([{ seconds: 90, profile: 2 }]);
  });

  test("a hold ends by itself after the profile's hold duration", async () => {
    const host = await connected({}, { profile_hold_durations: () => ({ "2": 45 }) });
    host.emit("rig:state", { holdActive: true });
    vi.advanceTimersByTime(44999);
    expect(host.sent("rig_toggle_hold")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(host.sent("rig_toggle_hold")).toHaveLength(1);
    host.emit("rig:state", { holdActive: false });
    host.emit("rig:state", { holdActive: true });
    host.emit("rig:state", { holdActive: false });
    vi.advanceTimersByTime(60000);
    expect(host.sent("rig_toggle_hold")).toHaveLength(1);
  });

  test("in Custom mode the curve sets the hold time and the target stepper is hidden", async () => {
    await connected({ profileModes: { "2": 241 } });
    expect(screen.getByText("Hold time set by curve end point")).toBeTruthy();
    expect(screen.getByRole("slider", { name: "Hold time", hidden: true }).closest("[aria-hidden=true]")).not.toBeNull();
    expect(button("Raise target").classList.contains("invisible")).toBe(true);
  });
});

describe("unit", () => {
  test("with quick adjust the toggle sets the rig's unit, and the screen follows the rig's unit", async () => {
    const host = await connected({}, { rig_has_quick_adjust: () => true });
    fireEvent.click(button("°C"));
    expect(host.argsOf("rig_set_rig_unit")).toEqual([{ unit: "C" }]);
    expect(field().value).toBe("232");
    host.emit("rig:state", { rigUnit: "C" });
    host.emit("rig:state", { rigUnit: "F" });
    expect(field().value).toBe("450");
    expect(button("°F").getAttribute("aria-pressed")).toBe("true");
  });
});
