// The two radios the end-to-end checks run on, behind one set of controls:
//   the simulated adapter inside the application (--simulate), steered through its sim_* commands;
//   the BlueZ double on a private D-Bus bus (scripts/bluez-double.sh), reached through the
//   application's real QtBluetooth path and steered over D-Bus with dbus-send.
// Both keep the frame log of each rig: rig(id).frames (hex) and rig(id).frameArrivalsUs.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import path from "node:path";
import { invoke, repoRoot, run, SWITCH2, SWITCH_GO } from "./harness.mjs";

const unwrap = ({ ok, value, error }) => {
  if (!ok) throw new Error(error);
  return value;
};

function simulated() {
  let page = null;
  const call = async (name, args) => unwrap(await invoke(page, name, args));
  return {
    name: "simulated adapter",
    switch2: { id: SWITCH2, name: "Switch 2 (simulated)" },
    go: { id: SWITCH_GO, name: "Switch Go (simulated)" },
    appOptions: {},
    attach(p) {
      page = p;
    },
    state: () => call("sim_state"),
    rig: async (id) => (await call("sim_state")).rigs.find((r) => r.deviceId === id),
    set: (id, settings) => call("sim_set", { deviceId: id, ...settings }),
    drop: (id) => call("sim_drop", { deviceId: id }),
    setPowered: (powered) => call("sim_set_powered", { powered }),
    sendStatus: async (id, temperature) => (await call("sim_send_status", { deviceId: id, temperature })).sentAtUs,
    stop: async () => {},
  };
}

/** Starts the BlueZ double on its own bus; resolves once it owns org.bluez. */
export async function startBluezDouble(args = []) {
  const proc = spawn(path.join(repoRoot, "scripts", "bluez-double.sh"), args, { stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  proc.stderr.on("data", (d) => (errors += d));
  const exited = new Promise((resolve) => proc.once("exit", resolve));
  const lines = createInterface({ input: proc.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once("line", resolve)),
    exited.then(() => null),
  ]);
  const address = first?.match(/^DBUS_SYSTEM_BUS_ADDRESS=(.+)$/)?.[1];
  if (!address) throw new Error(`the BlueZ double did not start: ${first ?? ""}${errors}`);
  // One D-Bus call to the double's controls; its string answer (JSON) parsed when there is one.
  const control = async (method, ...args) => {
    const { stdout } = await run("dbus-send", [
      `--bus=${address}`,
      "--print-reply=literal",
      "--dest=org.bluez",
      "/org/vorpin/double",
      `org.vorpin.BluezDouble1.${method}`,
      ...args,
    ]);
    const text = stdout.trim();
    return text ? JSON.parse(text) : null;
  };
  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill("SIGTERM");
      await exited;
    }
  };
  return { address, control, stop, errors: () => errors };
}

async function bluezDouble() {
  const double = await startBluezDouble();
  return {
    name: "BlueZ double",
    switch2: { id: "C0:11:22:33:44:55", name: "Switch 2" },
    go: { id: "C0:11:22:33:44:66", name: "Switch Go" },
    appOptions: {
      simulate: false,
      env: { DBUS_SYSTEM_BUS_ADDRESS: double.address, BLUETOOTH_FORCE_DBUS_LE_VERSION: "5.66" },
    },
    attach() {},
    state: () => double.control("State"),
    rig: async (id) => (await double.control("State")).rigs.find((r) => r.deviceId === id),
    set: (id, settings) => double.control("Set", `string:${id}`, `string:${JSON.stringify(settings)}`),
    drop: (id) => double.control("Drop", `string:${id}`),
    remove: (id) => double.control("Remove", `string:${id}`),
    setPowered: (powered) => double.control("SetPowered", `boolean:${powered}`),
    sendStatus: async (id, temperature) =>
      (await double.control("SendStatus", `string:${id}`, `double:${temperature}`)).sentAtUs,
    stop: double.stop,
  };
}

/** The radios by name; open() gives a fresh one for a test (stop() it afterwards). */
export const radios = [
  { name: "simulated adapter", open: async () => simulated() },
  { name: "BlueZ double", open: bluezDouble },
];
