import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { DeviceChooserHost } from "./DeviceChooser";
import { mergeScan } from "./chooserModel";

type Handler = (payload: any) => void;

let handlers: Map<string, Set<Handler>>;
let calls: Array<[string, any]>;
let failScanWith: string | null;

function emit(name: string, payload: unknown) {
  act(() => {
    for (const handler of Array.from(handlers.get(name) ?? [])) handler(payload);
  });
}

function open(services = ["0000FEE7-0000-1000-8000-00805F9B34FB"]) {
  render(<DeviceChooserHost />);
  emit("ble:choose_status", { requestId: 7, status: "Scanning for Switch..." }); // C++ says it first
  emit("ble:choose", { requestId: 7, services });
}

const commands = () => calls.map(([name]) => name);

beforeEach(() => {
  handlers = new Map();
  calls = [];
  failScanWith = null;
  window.vorpinHost = {
    invoke: (name: string, args?: any) => {
      calls.push([name, args]);
      if (name === "ble_scan_start" && failScanWith) return Promise.reject(new Error(failScanWith));
      return Promise.resolve(null) as any;
    },
    on: (name: string, handler: Handler) => {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(handler);
      return () => handlers.get(name)!.delete(handler);
    },
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test("repeated results merge: the first name stays, the latest known strength shows", () => {
  let rows = mergeScan([], { deviceId: "A", name: null, rssi: -80, signal: "Weak", uuids: [] });
  rows = mergeScan(rows, { deviceId: "A", name: "Rig", rssi: null, signal: "", uuids: [] });
  expect(rows).toEqual([{ deviceId: "A", name: "Rig", signal: "Weak" }]);
  rows = mergeScan(rows, { deviceId: "A", name: "Other", rssi: -50, signal: "Strong", uuids: [] });
  expect(rows).toEqual([{ deviceId: "A", name: "Rig", signal: "Strong" }]);
});

test("scans with the request's services, lists devices and answers with the picked one", async () => {
  open();
  expect(screen.getByRole("dialog", { name: "Available devices" })).toBeTruthy();
  expect(screen.getByRole("heading").textContent).toBe("Available devices");
  expect(screen.getByRole("status").textContent).toBe("Scanning for Switch...");
  expect(calls[0]).toEqual(["ble_scan_start", { services: ["0000fee7-0000-1000-8000-00805f9b34fb"] }]);

  emit("ble:scan", { deviceId: "A", name: null, rssi: -80, signal: "Weak", uuids: [] });
  emit("ble:scan", { deviceId: "B", name: "Switch 2", rssi: -55, signal: "Strong", uuids: [] });
  emit("ble:scan", { deviceId: "A", name: "Late name", rssi: -70, signal: "Good", uuids: [] });
  const rows = screen.getAllByRole("button").filter((b) => b.classList.contains("ble-picker-row"));
  expect(rows.map((r) => r.textContent)).toEqual(["Late nameGood", "Switch 2Strong"]);

  fireEvent.click(rows[1]);
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(commands()).toEqual(["ble_scan_start", "ble_scan_stop", "ble_choose_pick"]);
  expect(calls[2][1]).toEqual({ requestId: 7, deviceId: "B", name: "Switch 2" });
  emit("ble:scan", { deviceId: "C", name: null, rssi: null, signal: "", uuids: [] });
  expect(screen.queryByRole("dialog")).toBeNull();
});

test("the status line is the one C++ keeps for this request", () => {
  open();
  emit("ble:choose_status", { requestId: 7, status: "Pick your rig" });
  expect(screen.getByRole("status").textContent).toBe("Pick your rig");
  emit("ble:scan", { deviceId: "A", name: null, rssi: null, signal: "", uuids: [] });
  expect(screen.getByText("Unnamed device")).toBeTruthy();
  // The next request's line comes before the request itself: not shown on this one.
  emit("ble:choose_status", { requestId: 8, status: "Scanning for Switch..." });
  expect(screen.getByRole("status").textContent).toBe("");
  emit("ble:choose", { requestId: 8, services: [] });
  expect(screen.getByRole("status").textContent).toBe("Scanning for Switch...");
});

test("Escape, Cancel and the backdrop cancel once and stop the scan", () => {
  const ways: Array<[string, () => void]> = [
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["backdrop", () => fireEvent.pointerDown(document.querySelector(".dialog-overlay")!)],
  ];
  for (const [way, close] of ways) {
    calls = [];
    open();
    fireEvent.pointerDown(screen.getByRole("dialog")); // inside the panel: nothing happens
    expect(screen.getByRole("dialog")).toBeTruthy();
    close();
    expect(screen.queryByRole("dialog"), way).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(commands(), way).toEqual(["ble_scan_start", "ble_scan_stop", "ble_choose_cancel"]);
    expect(calls[2][1], way).toEqual({ requestId: 7 });
    cleanup();
  }
});

test("a scan that cannot start closes the chooser with its error and stops nothing", async () => {
  failScanWith = "No Bluetooth adapter found";
  open();
  await act(async () => {
    await Promise.resolve();
  });
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(commands()).toEqual(["ble_scan_start", "ble_choose_cancel"]);
  expect(calls[1][1]).toEqual({ requestId: 7, error: "No Bluetooth adapter found" });
});
