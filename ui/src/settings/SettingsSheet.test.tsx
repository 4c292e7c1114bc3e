import { act, fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test, vi } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import type { SettingsView } from "./appSettings";
import { SettingsSheet } from "./SettingsSheet";

const limit = (min: number, max: number, step = 1) => ({ min, max, step, maxDigits: String(max).length });
const view: SettingsView = {
  settings: {
    autoConnect: false,
    lowBatteryEnabled: true,
    lowBatteryThreshold: 20,
    lowBatteryDismissed: false,
    advancedStealth: false,
    nativePromoDismissed: false,
    tamselShown: null,
  },
  limits: { autoOff: limit(0, 60), brightness: limit(0, 100), warnAt: limit(5, 50, 5), deviceNameLength: 29, savedShownMs: 2000 },
  texts: { deviceNameNote: "Up to 29 characters", cleaningNote: "Heats the chamber to 200°F for 30s" },
};
const rig = (connected: boolean) => ({ connected, haptic: true, autoShutOff: 15, connectionId: 1 });

function sheet(connected: boolean, settings = view) {
  return <SettingsSheet state={rig(connected)} view={settings} onOpenCleaning={() => {}} onOpenAutoConnectInfo={() => {}} />;
}

describe("SettingsSheet", () => {
  test("a name that arrives after the rig went away is dropped", async () => {
    let answer: (name: string) => void = () => {};
    installFakeHost({ rig_get_device_name: () => new Promise((r) => (answer = r)) });
    const { rerender } = render(sheet(true));
    rerender(sheet(false));
    answer("Late rig");
    await settle();
    expect(screen.getByText("Connect a rig to change its settings.")).toBeTruthy();
    rerender(sheet(true));
    await settle();
    expect((screen.getByLabelText("Device name") as HTMLInputElement).value).toBe("");
  });

  test("Save sends the typed name, shows … then Saved for the time C++ gives, then Save again", async () => {
    vi.useFakeTimers();
    try {
      let saved: (ok: boolean) => void = () => {};
      const host = installFakeHost({
        rig_get_device_name: () => "Rig",
        settings_save_device_name: () => new Promise((r) => (saved = r)),
      });
      render(sheet(true));
      await settle();
      const field = screen.getByLabelText("Device name") as HTMLInputElement;
      expect(field.value).toBe("Rig");
      fireEvent.input(field, { target: { value: " Bench " } });
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      expect((screen.getByRole("button", { name: "…" }) as HTMLButtonElement).disabled).toBe(true);
      saved(true);
      await settle();
      expect(host.argsOf("settings_save_device_name")).toEqual([{ name: " Bench " }]);
      expect(screen.getByRole("button", { name: "Saved" })).toBeTruthy();
      await act(() => {
        vi.advanceTimersByTime(1999);
      });
      expect(screen.getByRole("button", { name: "Saved" })).toBeTruthy();
      await act(() => {
        vi.advanceTimersByTime(1);
      });
      expect(screen.getByRole("button", { name: "Save" })).toBeTruthy();
      fireEvent.input(field, { target: { value: "   " } });
      expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  test("the warning level shows only while the warning is on, and the switches write their settings", async () => {
    const host = installFakeHost({ rig_get_device_name: () => null, settings_write: () => null });
    const { rerender } = render(sheet(false));
    expect(screen.getByText("20%")).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: "Auto connect (experimental)" }));
    fireEvent.click(screen.getByRole("switch", { name: "Low battery warning" }));
    await settle();
    expect(host.argsOf("settings_write")).toEqual([
      { name: "autoConnect", value: true },
      { name: "lowBatteryEnabled", value: false },
    ]);
    rerender(sheet(false, { ...view, settings: { ...view.settings, lowBatteryEnabled: false } }));
    expect(screen.queryByLabelText("Low battery warning level")).toBeNull();
  });
});
