import { fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeHost, screenFixture, settle, type Answer } from "../test/fakeHost";
import { App } from "./App";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const linked = { connected: true, deviceType: "switch2", a3ReceivedCount: 0, a9ReceivedCount: 0 };

async function start(answers: Record<string, Answer> = {}) {
  const host = installFakeHost(answers);
  render(<App />);
  await settle();
  return host;
}

const overlay = () => screen.queryByRole("status", { name: "Loading profiles" });

describe("loading overlay", () => {
  test("shows what C++ publishes, with a bar that runs without end when it has no share", async () => {
    const host = await start();
    expect(overlay()).toBeNull();
    host.emit("rig:loading", { shown: true, title: "Connecting…", progress: null, note: null });
    expect(overlay()?.textContent).toBe("Connecting…");
    expect(overlay()?.querySelector(".loading-bar.indeterminate")).not.toBeNull();
    host.emit("rig:loading", { shown: true, title: "Loading profiles", progress: 0.6, note: "3 / 5" });
    expect(overlay()?.textContent).toBe("Loading profiles3 / 5");
    expect((overlay()?.querySelector(".loading-bar span") as HTMLElement).style.width).toBe("60%");
    host.emit("rig:loading", { shown: false, title: "Loading profiles", progress: 1, note: "5 / 5" });
    expect(overlay()).toBeNull();
  });
});

describe("connect screen", () => {
  test("a model button connects that model; C++ pauses and resumes the background scan itself", async () => {
    const host = await start({ rig_connect: () => false });
    fireEvent.click(screen.getByRole("button", { name: "Switch Go" }));
    await settle();
    const startUp = ["rig_get_state", "rig_controls_state", "rig_models", "rig_screen_state", "rig_loading_state"];
    expect(host.sent("rig_").filter((n) => !startUp.includes(n))).toEqual(["rig_connect"]);
    expect(host.argsOf("rig_connect")).toEqual([{ deviceType: "switchgo" }]);
  });

  test("while connecting the model buttons are disabled and it says Scanning…", async () => {
    const host = await start();
    host.emit("rig:controls", { connecting: true, error: null });
    expect(screen.getByRole("button", { name: "Switch 2" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("Scanning…")).toBeTruthy();
  });
});

describe("error toast", () => {
  test("shows C++'s connect error until C++ clears it; Dismiss asks C++ to clear it", async () => {
    const host = await start({ rig_clear_error: () => null });
    host.emit("rig:controls", { connecting: false, error: "Connection failed" });
    expect(screen.getByRole("alert").textContent).toBe("Connection failed");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(host.sent("rig_clear_error")).toHaveLength(1);
    host.emit("rig:controls", { connecting: false, error: null });
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("device bar", () => {
  test("the battery level shows in the colour C++ gives it, beside the model's name", async () => {
    const host = await start();
    host.emit("rig:state", { ...linked, deviceType: "switchgo", battery: 5, charging: true });
    host.emit("rig:screen", { ...screenFixture("before any rig"), batteryColor: "#f97316" });
    const shown = screen.getByText("⚡5%");
    expect(shown.style.color).toBe("rgb(249, 115, 22)");
    expect(shown.previousElementSibling?.textContent).toBe("Switch Go");
  });

  test("Share profiles is enabled only while a rig is connected; Disconnect asks C++", async () => {
    const host = await start({ rig_disconnect: () => null });
    const share = () => screen.getByRole("button", { name: "Share profiles" });
    expect(share().hasAttribute("disabled")).toBe(true);
    expect(screen.queryByRole("button", { name: "Disconnect" })).toBeNull();
    host.emit("rig:state", linked);
    expect(share().hasAttribute("disabled")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    expect(host.sent("rig_disconnect")).toHaveLength(1);
  });

  test("a sheet toggle opens its sheet, closes the others, and closes its own on a second press", async () => {
    await start();
    const toggle = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
    toggle("Settings");
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    toggle("Light settings");
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
    expect(screen.getByRole("button", { name: "Light settings" }).getAttribute("aria-expanded")).toBe("true");
    toggle("Light settings");
    expect(screen.queryByRole("dialog", { name: "Lights" })).toBeNull();
  });
});

describe("bottom navigation", () => {
  const navState = () => {
    const controller = screen.getByText("Controller");
    return {
      barHidden: controller.closest("nav")!.classList.contains("hidden"),
      reachable: controller.tabIndex !== -1 && controller.closest("[inert]") === null,
      pageMarked: document.documentElement.classList.contains("nav-hidden"),
      toggle: screen.getByRole("button", { name: /navigation bar/ }).getAttribute("aria-label"),
    };
  };

  // The first render is the first frame: nothing has been answered yet.
  test.each([
    ["hidden from the first frame when the application says so", { navHidden: true }, { barHidden: true, reachable: false, pageMarked: true, toggle: "Show the navigation bar" }],
    ["shown from the first frame when the application says so", { navHidden: false }, { barHidden: false, reachable: true, pageMarked: false, toggle: "Hide the navigation bar" }],
    ["shown from the first frame without start values", undefined, { barHidden: false, reachable: true, pageMarked: false, toggle: "Hide the navigation bar" }],
  ])("%s", (_, startValues, expected) => {
    installFakeHost({}, startValues);
    render(<App />);
    expect(navState()).toEqual(expected);
  });

  test("hidden at start when stored so: its buttons cannot be reached; showing it stores 0", async () => {
    const host = installFakeHost({ rig_has_quick_adjust: () => false, store_set: () => null }, { navHidden: true });
    render(<App />);
    await settle();
    expect(navState()).toMatchObject({ barHidden: true, reachable: false, pageMarked: true });
    fireEvent.click(screen.getByRole("button", { name: "Show the navigation bar" }));
    expect(host.argsOf("store_set")).toEqual([{ key: "switch2_nav_hidden", value: "0" }]);
    expect(document.documentElement.classList.contains("nav-hidden")).toBe(false);
    const hide = screen.getByRole("button", { name: "Hide the navigation bar" });
    expect([hide.textContent, hide.title, hide.getAttribute("aria-expanded")]).toEqual(["▾", "Hide the bar", "true"]);
  });

  test("Controller on the controller view scrolls to the top; Social becomes the current page", async () => {
    await start();
    const scrollTo = vi.fn();
    window.scrollTo = scrollTo;
    fireEvent.click(screen.getByText("Controller"));
    expect(scrollTo).toHaveBeenCalledWith({ top: 0, behavior: "smooth" });
    expect(screen.getByText("Controller").getAttribute("aria-current")).toBe("page");
    const social = screen.getByRole("button", { name: "Social" });
    fireEvent.click(social);
    expect(social.getAttribute("aria-current")).toBe("page");
    expect(screen.getByText("Controller").getAttribute("aria-current")).toBeNull();
  });

  test("the Social view covers the controller; leaving it by its close button tells the application", async () => {
    const host = await start();
    fireEvent.click(screen.getByRole("button", { name: "Social" }));
    expect(screen.getByRole("region", { name: "Social" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to controller" }));
    expect(screen.queryByRole("region", { name: "Social" })).toBeNull();
    expect(screen.getByText("Controller").getAttribute("aria-current")).toBe("page");
    // The claim question, always in the shell, reads its own state beside the view's.
    const viewCalls = host.sent("social_").filter((name) => name !== "social_claim_state");
    expect(viewCalls).toEqual(["social_view_state", "social_open", "social_close"]);
  });
});
