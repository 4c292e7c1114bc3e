import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { test } from "node:test";
import { invoke, SWITCH2, SWITCH_GO, waitFor, withApp } from "./harness.mjs";

const SWITCH2_SERVICE = "0000fee7-0000-1000-8000-00805f9b34fb"; // scanned for, and the rig service
const SWITCH2_WRITE = "0000fec1-0000-1000-8000-00805f9b34fb";
const SWITCH2_NOTIFY = "0000fec2-0000-1000-8000-00805f9b34fb";
const DEVICE_INFO = "0000180a-0000-1000-8000-00805f9b34fb";
const FIRMWARE = "00002a28-0000-1000-8000-00805f9b34fb";

// Opens the chooser the way a connect button does; the outcome lands in window.__choice.
async function openChooser(page, services) {
  await page.evaluate((s) => {
    window.__choice = null;
    window.vorpinHost.invoke("sim_request_device", { services: s }).then(
      (value) => (window.__choice = { ok: true, value }),
      (e) => (window.__choice = { ok: false, error: e.message }),
    );
  }, services);
  await page.waitForSelector(".ble-picker .dialog-title");
}

async function choice(page) {
  await page.waitForFunction(() => window.__choice !== null);
  return page.evaluate(() => window.__choice);
}

const status = (page) => page.$eval(".ble-picker-status", (e) => e.textContent);
const rows = (page) => page.$$eval(".ble-picker-row", (list) => list.map((r) => r.textContent));

/** Counts the scan results that reach the page, per device. */
function countScans(page) {
  return page.evaluate(() => {
    window.__scans = {};
    window.vorpinHost.on("ble:scan", (e) => (window.__scans[e.deviceId] = (window.__scans[e.deviceId] ?? 0) + 1));
  });
}
const scansOf = (page, deviceId) => page.evaluate((id) => window.__scans[id] ?? 0, deviceId);
const totalScans = (page) => page.evaluate(() => Object.values(window.__scans).reduce((a, b) => a + b, 0));

test("the chooser lists the simulated Switch 2 under its filter, not the Go, and yields the pick", async () => {
  await withApp({}, async ({ page }) => {
    await countScans(page);
    await openChooser(page, [SWITCH2_SERVICE.toUpperCase()]);
    assert.equal(await page.$eval(".ble-picker .dialog-title", (e) => e.textContent), "Available devices");
    await page.waitForSelector(".ble-picker-row");
    // The Go advertises just after the Switch 2 in every round, so by the Switch 2's third result
    // the Go has advertised twice (the filter keeps it off the page); the answer to a command
    // comes after every event sent before it, so the chooser has seen them all.
    await page.waitForFunction((id) => (window.__scans[id] ?? 0) >= 3, {}, SWITCH2);
    assert.equal(await scansOf(page, SWITCH_GO), 0, "the filter keeps the Go out");
    await invoke(page, "sim_state");
    assert.deepEqual(await rows(page), ["Switch 2 (simulated)Strong"]);
    assert.equal(await status(page), "Pick your rig");
    await page.click(".ble-picker-row");
    assert.deepEqual(await choice(page), { ok: true, value: { deviceId: SWITCH2, name: "Switch 2 (simulated)" } });
    assert.equal(await page.$(".ble-picker"), null);
  });
});

test("Escape cancels the chooser with its text and stops the scan", async () => {
  await withApp({}, async ({ page }) => {
    await countScans(page);
    await openChooser(page, [SWITCH2_SERVICE]);
    await page.waitForFunction(() => Object.keys(window.__scans).length > 0);
    await page.keyboard.press("Escape");
    assert.deepEqual(await choice(page), { ok: false, error: "User cancelled device chooser" });
    assert.equal(await page.$(".ble-picker"), null);
    const seen = await totalScans(page);
    await waitFor(async () => (await invoke(page, "sim_state")).value.scanning === false, "the radio to stop scanning");
    assert.equal(await totalScans(page), seen, "no results once the chooser is closed");
  });
});

test("connect, notifications, write, read and a drop through vorpinHost.invoke", async () => {
  await withApp({}, async ({ page }) => {
    await page.evaluate(() => {
      window.__notes = [];
      window.__drops = [];
      window.vorpinHost.on("ble:notify", (n) => window.__notes.push(n));
      window.vorpinHost.on("ble:disconnected", (d) => window.__drops.push(d));
    });
    assert.deepEqual(await invoke(page, "ble_connect", { deviceId: SWITCH2, timeoutMs: 5000 }), { ok: true, value: null });
    const notify = { deviceId: SWITCH2, service: SWITCH2_SERVICE, characteristic: SWITCH2_NOTIFY };
    assert.deepEqual(await invoke(page, "ble_start_notifications", notify), { ok: true, value: null });
    await page.waitForFunction(() => window.__notes.some((n) => n.value[0] === 0xa9));
    const first = await page.evaluate(() => window.__notes[0]);
    assert.deepEqual({ ...first, value: first.value.slice(0, 3) }, { ...notify, value: [0xa3, 6, 1] });

    const setTemp = [0xb3, 8, 2, 0x02, 0x08, 0x01, 0x0f, 0xb3]; // profile 2 to 520 °F
    const write = { ...notify, characteristic: SWITCH2_WRITE, value: setTemp };
    assert.deepEqual(await invoke(page, "ble_write", write), { ok: true, value: null });
    await page.waitForFunction(() => window.__notes.some((n) => n.value.join() === "163,6,2,2,8,163"));
    const rig = (await invoke(page, "sim_state")).value.rigs.find((r) => r.deviceId === SWITCH2);
    assert.equal(rig.connected, true);
    assert.equal(rig.frames.at(-1), "b308020208010fb3");

    const firmware = await invoke(page, "ble_read", { deviceId: SWITCH2, service: DEVICE_INFO, characteristic: FIRMWARE });
    assert.equal(String.fromCharCode(...firmware.value), rig.firmware);

    assert.deepEqual(await invoke(page, "sim_drop", { deviceId: SWITCH2 }), { ok: true, value: null });
    await page.waitForFunction(() => window.__drops.length > 0);
    const afterDrop = await invoke(page, "ble_read", { deviceId: SWITCH2, service: DEVICE_INFO, characteristic: FIRMWARE });
    assert.deepEqual(afterDrop, { ok: false, error: "Not connected" });
    // Linking again takes a round of the simulated radio: a second report of the same drop
    // would have arrived by then.
    assert.deepEqual(await invoke(page, "ble_connect", { deviceId: SWITCH2, timeoutMs: 5000 }), { ok: true, value: null });
    assert.deepEqual(await page.evaluate(() => window.__drops), [{ deviceId: SWITCH2 }]);
  });
});

const hasAdapter = existsSync("/sys/class/bluetooth") && readdirSync("/sys/class/bluetooth").length > 0;

test("without --simulate and without an adapter the bridge says so", { skip: hasAdapter && "a Bluetooth adapter is present" }, async () => {
  await withApp({ simulate: false }, async ({ page }) => {
    const noAdapter = { ok: false, error: "No Bluetooth adapter found" };
    assert.deepEqual(await invoke(page, "ble_init"), noAdapter);
    assert.deepEqual(await invoke(page, "ble_scan_start", { services: [] }), noAdapter);
    assert.deepEqual(await invoke(page, "ble_connect", { deviceId: SWITCH2, timeoutMs: 0 }), noAdapter);
    assert.deepEqual(await invoke(page, "ble_scan_stop"), { ok: true, value: null });
    assert.deepEqual(await invoke(page, "ble_disconnect", { deviceId: SWITCH2 }), { ok: true, value: null });
    assert.deepEqual(await invoke(page, "sim_state"), { ok: false, error: "Unknown command: sim_state" });
  });
});
