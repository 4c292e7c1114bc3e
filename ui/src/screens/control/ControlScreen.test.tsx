import { fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ControlScreenState } from "../../rig/controlScreen";
import type { RigState } from "../../rig/rigState";
import { App } from "../../shell/App";
import { installFakeHost, screenFixture, settle, type Answer } from "../../test/fakeHost";

// The control screen draws what C++ decides (the cases of tests/fixtures/control-screen.json)
// and hands typed text and stepped values to C++, which reads and converts them.

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const rig: Partial<RigState> = {
  connected: true,
  deviceType: "switch2",
  temperature: 451,
  targetTemp: 480,
  profile: 2,
  heatMode: 161,
  a3ReceivedCount: 5,
  a9ReceivedCount: 1,
};

const rigCommands = Object.fromEntries(
  [
    "rig_set_target_text",
    "rig_step_target",
    "rig_nudge_temp",
    "rig_stop_heat",
    "rig_add_time",
    "rig_set_hold_time",
    "rig_commit_hold_text",
    "rig_set_screen_unit",
    "profile_update_hold_duration",
  ].map((name) => [name, () => true]),
);

async function connected(shown: ControlScreenState, state: Partial<RigState> = {}, answers: Record<string, Answer> = {}) {
  const host = installFakeHost({ ...rigCommands, rig_set_target_text: ({ text }) => ({ typed: Number(text) || null }), ...answers });
  render(<App />);
  await settle();
  host.emit("rig:state", { ...rig, ...state });
  host.emit("rig:screen", shown);
  await settle();
  return host;
}

const idle = () => screenFixture("connected and idle");
const field = () => screen.getByRole("textbox", { name: /Target/ }) as HTMLInputElement;
// Buttons hidden from assistive technology have no accessible name; find those by their label.
const button = (name: string) =>
  screen.queryByRole("button", { name }) ?? document.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;
const press = (b: HTMLElement) => {
  fireEvent.pointerDown(b, { button: 0 });
  fireEvent.pointerUp(b, { button: 0 });
};

describe("target field", () => {
  test("shows the target and temperature in the screen's unit, as C++ tells them", async () => {
    const host = await connected(idle());
    expect(field().value).toBe("480");
    host.emit("rig:screen", screenFixture("°C shows half degrees"));
    expect(field().value).toBe("343.5");
    expect(screen.getByText("176.5")).toBeTruthy();
  });

  test("typed text goes to C++ on leaving the field; the field then shows C++'s target", async () => {
    const host = await connected(idle());
    fireEvent.focus(field());
    fireEvent.input(field(), { target: { value: "280" } });
    fireEvent.blur(field());
    expect(host.argsOf("rig_set_target_text")).toEqual([{ text: "280" }]);
    expect(field().value).toBe("480");
  });

  test("a stepped value is sent in the screen's unit and not undone by the rig's echo for 400 ms", async () => {
    const host = await connected(idle());
    press(button("Raise target"));
    expect(host.argsOf("rig_step_target")).toEqual([{ value: 481 }]);
    host.emit("rig:screen", idle());
    expect(field().value).toBe("481");
    vi.advanceTimersByTime(400);
    await settle();
    expect(field().value).toBe("480");
  });

  test("stepping from typed text starts from the number C++ read", async () => {
    const host = await connected(idle());
    fireEvent.focus(field());
    fireEvent.input(field(), { target: { value: "500" } });
    press(button("Raise target"));
    await settle();
    expect(host.argsOf("rig_set_target_text")).toEqual([{ text: "500" }]);
    expect(host.argsOf("rig_step_target")).toEqual([{ value: 501 }]);
  });
});

describe("stepper during a session", () => {
  test("hidden by C++: both buttons are invisible and out of reach", async () => {
    await connected(screenFixture("heating on older firmware"), { heating: true, countdown: 20 });
    for (const name of ["Lower target", "Raise target"]) {
      const b = button(name);
      expect([b.classList.contains("invisible"), b.tabIndex, b.hasAttribute("disabled")]).toEqual([true, -1, true]);
    }
  });

  test("only the nudge C++ allows is offered, and the offset text is shown", async () => {
    const host = await connected(screenFixture("above 80 s no +10"), { heating: true, countdown: 81 });
    expect(button("Raise this session 5°F").hasAttribute("disabled")).toBe(true);
    const lower = button("Lower this session 5°F");
    expect(lower.hasAttribute("disabled")).toBe(false);
    press(lower);
    expect(host.argsOf("rig_nudge_temp")).toEqual([{ direction: -1 }]);
    expect(host.sent("rig_step_target")).toEqual([]);
    expect(screen.getByText(/\+50°F/)).toBeTruthy();
    host.emit("rig:screen", screenFixture("at −50 °F only raise, shown in °C"));
    expect(screen.getByText(/\u22123°C/)).toBeTruthy();
  });
});

describe("fire control", () => {
  test("Fire leaves the choice between start, stealth start and stop to the host", async () => {
    const host = await connected(idle(), {}, { rig_press_fire: () => true });
    fireEvent.click(button("Fire"));
    await settle();
    expect(host.sent("rig_")).toContain("rig_press_fire");
  });

  test.each([
    ["heating with quick adjust", true],
    ["above 80 s no +10", false],
    ["no extension left", false],
  ])("%s: +10 offered %s", async (what, shown) => {
    const host = await connected(screenFixture(what), { heating: true, countdown: 20 });
    expect(screen.queryByRole("button", { name: "+10" }) !== null).toBe(shown);
    expect(screen.getByText("20s remaining")).toBeTruthy();
    if (shown) {
      fireEvent.click(button("+10"));
      expect(host.sent("rig_add_time")).toHaveLength(1);
    }
  });
});

describe("hold time", () => {
  test("moving the slider stores each value and sends one setHoldTime 400 ms after the last", async () => {
    const host = await connected(idle());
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

  test("typed hold text goes to C++, and the field shows the duration C++ publishes", async () => {
    const host = await connected(idle());
    const input = screen.getByRole("textbox", { name: "Hold time in seconds" }) as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.input(input, { target: { value: "120s" } });
    fireEvent.blur(input);
    await settle();
    expect(host.argsOf("rig_commit_hold_text")).toEqual([{ text: "120s" }]);
    host.emit("rig:screen", { ...idle(), holdDuration: 90 });
    expect(input.value).toBe("90");
  });

  test("in Custom mode the curve sets the hold time and the target stepper is hidden", async () => {
    await connected(screenFixture("the active profile's reported mode wins"), { profileModes: { "2": 241 } });
    expect(screen.getByText("Hold time set by curve end point")).toBeTruthy();
    expect(screen.getByRole("slider", { name: "Hold time", hidden: true }).closest("[aria-hidden=true]")).not.toBeNull();
    expect(button("Raise target").classList.contains("invisible")).toBe(true);
  });
});

describe("unit", () => {
  test("the toggle asks C++ for the unit and shows the unit C++ publishes", async () => {
    const host = await connected(idle());
    fireEvent.click(button("°C"));
    expect(host.argsOf("rig_set_screen_unit")).toEqual([{ unit: "C" }]);
    host.emit("rig:screen", screenFixture("°C shows half degrees"));
    expect(button("°C").getAttribute("aria-pressed")).toBe("true");
  });
});
