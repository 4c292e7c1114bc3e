// One set of checks on both radios: the simulated adapter, and the BlueZ double behind the
// application's real QtBluetooth path (no --simulate). A person's clicks, the rig's frame log.
import assert from "node:assert/strict";
import { test } from "node:test";
import { clickWhenReady, invoke, pickFirstRow, run, waitFor, withApp } from "./harness.mjs";
import { radios, startBluezDouble } from "./radios.mjs";

const LONG = { timeout: 30000 };
const CONNECT_FAILED = "Failed to connect. Make sure the device is on and nearby.";
// Heat on and off for profile 1 with the rig's own settings: light mode 26, auto shut-off
// 15 min, Fahrenheit, haptic on, no extension, brightness 100, no offset.
const HEAT_ON = "b914000100011a010f0faaaa00640000000000b9";
const HEAT_OFF = "b914000100011a010f0f00aa00640000000000b9";

async function withRadio(radio, fn) {
  const r = await radio.open();
  try {
    await withApp(r.appOptions, async (app) => {
      r.attach(app.page);
      await fn(app, r);
    });
  } finally {
    await r.stop();
  }
}

const clickButton = async (page, name) => (await page.waitForSelector(`::-p-aria(${name}[role="button"])`, LONG)).click();
const rowNames = (page) => page.$$eval(".ble-picker-row", (list) => list.map((r) => r.textContent));
const shows = (page, text) => page.waitForFunction((t) => document.body.innerText.includes(t), LONG, text);
const lastB9 = async (r, id) => (await r.rig(id)).frames.filter((f) => f.startsWith("b914")).at(-1);

async function connectSwitch2(page) {
  await clickButton(page, "Switch 2");
  await pickFirstRow(page);
  await page.waitForSelector(".fire-btn", LONG);
  await page.waitForFunction(() => !document.querySelector('[aria-label="Loading profiles"]'), LONG);
}

async function connectFails(page, output, why) {
  await shows(page, CONNECT_FAILED);
  await waitFor(async () => (await invoke(page, "rig_controls_state")).value.connecting === false, "the connect to end");
  assert.match(output(), why);
  assert.equal(await page.$(".fire-btn"), null);
}

for (const radio of radios) {
  test(`${radio.name}: each model's chooser lists its rig; the link reports status and carries Fire and Stop`, async () => {
    await withRadio(radio, async ({ page }, r) => {
      await clickButton(page, "Switch Go");
      await page.waitForSelector(".ble-picker-row", LONG);
      assert.deepEqual((await rowNames(page)).map((n) => n.startsWith(r.go.name)), [true]);
      await page.keyboard.press("Escape");
      await shows(page, CONNECT_FAILED);

      await clickButton(page, "Switch 2");
      await page.waitForSelector(".ble-picker-row", LONG);
      const [row] = await rowNames(page);
      assert.ok(row.startsWith(r.switch2.name) && !row.startsWith(r.go.name), row);
      await pickFirstRow(page);
      await page.waitForSelector(".fire-btn", LONG);
      assert.ok((await r.rig(r.switch2.id)).frames[0].startsWith("b109"), "the time frame comes first");
      const firmware = (await r.rig(r.switch2.id)).firmware;
      await waitFor(async () => (await invoke(page, "rig_get_state")).value.linkFirmware === firmware, "the firmware text");

      // A status report with a new temperature reaches the screen through the notifications.
      await r.sendStatus(r.switch2.id, 333);
      await page.waitForFunction(() => document.querySelector(".temperature-value")?.textContent === "333", LONG);

      await clickWhenReady(page, ".fire-btn");
      await waitFor(async () => (await lastB9(r, r.switch2.id)) === HEAT_ON, "the heat-on frame");
      await waitFor(async () => (await r.rig(r.switch2.id)).heating, "the rig heating");
      await clickWhenReady(page, ".fire-stop");
      await waitFor(async () => (await lastB9(r, r.switch2.id)) === HEAT_OFF, "the heat-off frame");
      await page.waitForSelector(".fire-btn", LONG);
    });
  });

  test(`${radio.name}: the Switch Go links through its own layout and takes Fire without response`, async () => {
    await withRadio(radio, async ({ page }, r) => {
      await clickButton(page, "Switch Go");
      await pickFirstRow(page);
      await page.waitForSelector(".fire-btn", LONG);
      await page.waitForFunction(() => !document.querySelector('[aria-label="Loading profiles"]'), LONG);
      await clickWhenReady(page, ".fire-btn");
      await waitFor(async () => (await lastB9(r, r.go.id)) === HEAT_ON, "the heat-on frame at the Go");
      await waitFor(async () => (await r.rig(r.go.id)).heating, "the Go heating");
      assert.equal((await r.rig(r.switch2.id)).frames.length, 0, "nothing went to the Switch 2");
    });
  });

  test(`${radio.name}: a link the rig drops comes back through the reconnect loop`, async () => {
    await withRadio(radio, async ({ page }, r) => {
      await connectSwitch2(page);
      assert.deepEqual(await invoke(page, "rig_set_auto_connect_enabled", { enabled: true }), { ok: true, value: null });
      const dropped = Date.now();
      await r.drop(r.switch2.id);
      await page.waitForSelector('::-p-aria(Switch 2[role="button"])', LONG);
      assert.equal((await invoke(page, "rig_get_state")).value.connected, false);
      // 15 s of quiet time, a scan that sees the rig at once, 2 s to settle, then the connect.
      await waitFor(async () => (await invoke(page, "rig_get_state")).value.connected, "the automatic reconnect", 40000, 250);
      assert.ok(Date.now() - dropped >= 17000, "not before the quiet time and the settle time");
      await page.waitForSelector(".fire-btn", LONG);
      assert.ok((await r.rig(r.switch2.id)).connected);
      // The screen waits out the 7 s of syncing after an automatic connect before it takes a press.
      await waitFor(async () => !(await invoke(page, "rig_get_state")).value.postConnectSyncing, "the sync to end", 20000);
      await clickWhenReady(page, ".fire-btn");
      await waitFor(async () => (await lastB9(r, r.switch2.id)) === HEAT_ON, "Fire on the new link");
    });
  });

  test(`${radio.name}: with the adapter off a connect fails with its text, and works once it is back`, async () => {
    await withRadio(radio, async ({ page, output }, r) => {
      await connectSwitch2(page);
      await r.setPowered(false);
      await page.waitForSelector('::-p-aria(Switch 2[role="button"])', LONG);
      await clickButton(page, "Switch 2");
      await connectFails(page, output, /\[BLE\] connect failed: Device is powered off/);
      assert.equal(await page.$(".ble-picker"), null, "no chooser left open");

      await r.setPowered(true);
      await connectSwitch2(page);
      assert.ok((await r.rig(r.switch2.id)).connected);
    });
  });

  test(`${radio.name}: a chooser left open while the adapter is off lists the rig once it is back`, async () => {
    await withRadio(radio, async ({ page }, r) => {
      await r.set(r.switch2.id, { inRange: false });
      await clickButton(page, "Switch 2");
      await waitFor(async () => (await r.state()).scanning, "the chooser's scan");
      await r.setPowered(false);
      await r.setPowered(true);
      await r.set(r.switch2.id, { inRange: true });
      await page.waitForSelector(".ble-picker-row", LONG);
      assert.ok((await rowNames(page))[0].startsWith(r.switch2.name));
      await pickFirstRow(page);
      await page.waitForSelector(".fire-btn", LONG);
    });
  });

  test(`${radio.name}: a refused connect and a refused write end with their texts; a slow write still lands`, async () => {
    await withRadio(radio, async ({ page, output }, r) => {
      await r.set(r.switch2.id, { refuseConnects: true });
      await clickButton(page, "Switch 2");
      await pickFirstRow(page);
      await connectFails(page, output, /\[BLE\] connect failed: /);
      assert.equal((await r.rig(r.switch2.id)).connected, false);

      await r.set(r.switch2.id, { refuseConnects: false });
      await connectSwitch2(page);
      await r.set(r.switch2.id, { refuseWrites: true });
      await clickWhenReady(page, ".fire-btn");
      await waitFor(() => /\[BLE\] write failed: \S+/.test(output()), "the write failure in the log");
      assert.equal((await r.rig(r.switch2.id)).heating, false);
      await page.waitForSelector(".fire-btn", LONG);

      await r.set(r.switch2.id, { refuseWrites: false, writeDelayMs: 400 });
      await clickWhenReady(page, ".fire-btn");
      await waitFor(async () => (await lastB9(r, r.switch2.id)) === HEAT_ON, "the slow heat-on frame");
      await page.waitForSelector(".fire-stop", LONG);
    });
  });
}

// BlueZ forgets devices (those it has not heard for a while, all of them when it restarts);
// the simulated adapter never does.
test("BlueZ double: a rig BlueZ forgot while Bluetooth was off is found again by the reconnect loop", async () => {
  await withRadio(radios[1], async ({ page, output }, r) => {
    await connectSwitch2(page);
    assert.deepEqual(await invoke(page, "rig_set_auto_connect_enabled", { enabled: true }), { ok: true, value: null });
    await r.setPowered(false);
    await r.remove(r.switch2.id);
    // After the quiet time the loop cannot scan (powered off) and goes on with direct connects.
    await waitFor(() => /background scan unavailable/.test(output()), "the loop to give up scanning", 40000, 250);
    await r.setPowered(true);
    await waitFor(async () => (await invoke(page, "rig_get_state")).value.connected, "the automatic reconnect", 40000, 250);
    assert.ok((await r.rig(r.switch2.id)).connected);
  });
});

test("scripts/bluez-double.sh gives the bus address first and leaves neither the bus nor the double after SIGTERM", async () => {
  const double = await startBluezDouble(["--rig", "switchgo,C0:11:22:33:44:77,Spare Go"]);
  const { stdout } = await run("dbus-send", [
    `--bus=${double.address}`,
    "--print-reply=literal",
    "--dest=org.freedesktop.DBus",
    "/org/freedesktop/DBus",
    "org.freedesktop.DBus.GetConnectionUnixProcessID",
    "string:org.bluez",
  ]);
  const pid = Number(stdout.trim().split(/\s+/).at(-1));
  const { rigs } = await double.control("State");
  assert.deepEqual(
    rigs.map((r) => [r.deviceId, r.type, r.name]),
    [["C0:11:22:33:44:77", "switchgo", "Spare Go"]],
  );
  await double.stop();
  assert.throws(() => process.kill(pid, 0), { code: "ESRCH" }, "the double is gone");
  await assert.rejects(double.control("State"), "the bus is gone");
});
