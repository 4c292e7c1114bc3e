import assert from "node:assert/strict";
import { test } from "node:test";
import { invoke, waitFor, withApp } from "./harness.mjs";

const SWITCH2 = "C0:FF:EE:00:00:02";
// Heat on for profile 1 with the simulated rig's settings: light mode 26, auto shut-off 15 min,
// Fahrenheit, haptic on, no extension, brightness 100, no offset.
const HEAT_ON = "b914000100011a010f0faaaa00640000000000b9";

async function switch2(page) {
  const { value } = await invoke(page, "sim_state");
  return value.rigs.find((r) => r.deviceId === SWITCH2);
}

// rig_connect as the page calls it; the user picks the rig's row in the chooser.
async function connectThroughChooser(page) {
  await page.evaluate(() => {
    window.__states = [];
    window.__connected = null;
    window.vorpinHost.on("rig:state", (partial) => window.__states.push(partial));
    window.vorpinHost.invoke("rig_connect", { deviceType: "switch2" }).then(
      (value) => (window.__connected = { ok: true, value }),
      (e) => (window.__connected = { ok: false, error: e.message }),
    );
  });
  await page.waitForSelector(".ble-picker-row", { timeout: 30000 });
  await page.click(".ble-picker-row");
  await page.waitForFunction(() => window.__connected !== null, { timeout: 30000 });
  return page.evaluate(() => window.__connected);
}

test("rig_connect through the chooser links the rig, rig:state follows, rig_start_heat sends its 0xB9", async () => {
  await withApp({}, async ({ page }) => {
    assert.deepEqual(await connectThroughChooser(page), { ok: true, value: true });
    await page.waitForFunction(() => window.__states.some((s) => s.a9ReceivedCount >= 1), { timeout: 30000 });
    const partials = await page.evaluate(() => window.__states);
    assert.ok(partials.some((s) => s.connected === true && s.deviceType === "switch2" && s.a3ReceivedCount === 0));
    assert.ok(partials.every((s) => Object.keys(s).length < 20), "partial updates, not the whole record");

    const whole = (await invoke(page, "rig_get_state")).value;
    assert.equal(whole.connected, true);
    assert.equal(whole.linkName, "Switch 2 (simulated)");
    await waitFor(async () => (await invoke(page, "rig_get_state")).value.linkFirmware === "SW2-261215-A", "the firmware text");

    assert.deepEqual(await invoke(page, "rig_start_heat"), { ok: true, value: true });
    const b9 = (await switch2(page)).frames.filter((f) => f.startsWith("b914"));
    assert.equal(b9.at(-1), HEAT_ON);
    await waitFor(async () => (await switch2(page)).heating, "the rig heating");
    await page.waitForFunction(() => window.__states.some((s) => s.heating === true), { timeout: 30000 });
  });
});

test("after a drop the reconnect loop links the rig again on its own", async () => {
  await withApp({}, async ({ page }) => {
    assert.deepEqual(await connectThroughChooser(page), { ok: true, value: true });
    assert.deepEqual(await invoke(page, "rig_set_auto_connect_enabled", { enabled: true }), { ok: true, value: null });
    const dropped = Date.now();
    assert.deepEqual(await invoke(page, "sim_drop", { deviceId: SWITCH2 }), { ok: true, value: null });
    await page.waitForFunction(() => window.__states.some((s) => s.connected === false), { timeout: 30000 });
    // 15 s of quiet time, a scan that sees the rig at once, 2 s to settle, then the connect.
    await waitFor(async () => (await invoke(page, "rig_get_state")).value.connected, "the automatic reconnect", 40000, 250);
    assert.ok(Date.now() - dropped >= 17000, "not before the quiet time and the settle time");
    assert.equal((await invoke(page, "rig_get_state")).value.postConnectSyncing, true);
    assert.equal((await switch2(page)).connected, true);
  });
});
