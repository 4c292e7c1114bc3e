import assert from "node:assert/strict";
import { test } from "node:test";
import { invoke, pickFirstRow, simRig, waitFor, withApp } from "./harness.mjs";

// Heat on for profile 1 with the simulated rig's settings: light mode 26, auto shut-off 15 min,
// Fahrenheit, haptic on, no extension, brightness 100, no offset.
const HEAT_ON = "b914000100011a010f0faaaa00640000000000b9";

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
  await pickFirstRow(page);
  await page.waitForFunction(() => window.__connected !== null, { timeout: 30000 });
  return page.evaluate(() => window.__connected);
}

test("rig_connect through the chooser links the rig, rig:state follows, rig_start_heat sends its 0xB9", async () => {
  await withApp({}, async ({ page }) => {
    assert.deepEqual(await connectThroughChooser(page), { ok: true, value: true });
    await page.waitForFunction(() => window.__states.some((s) => s.a9ReceivedCount >= 1), { timeout: 30000 });
    const partials = await page.evaluate(() => window.__states);
    // Only changed fields travel: the link's partial carries no counters that are still 0.
    assert.ok(partials.some((s) => s.connected === true && s.deviceType === "switch2" && !("a3ReceivedCount" in s)));
    assert.ok(partials.every((s) => Object.keys(s).length < 20), "partial updates, not the whole record");

    const whole = (await invoke(page, "rig_get_state")).value;
    assert.equal(whole.connected, true);
    assert.equal(whole.linkName, "Switch 2 (simulated)");
    await waitFor(async () => (await invoke(page, "rig_get_state")).value.linkFirmware === "SW2-261215-A", "the firmware text");

    assert.deepEqual(await invoke(page, "rig_start_heat"), { ok: true, value: true });
    const b9 = (await simRig(page)).frames.filter((f) => f.startsWith("b914"));
    assert.equal(b9.at(-1), HEAT_ON);
    await waitFor(async () => (await simRig(page)).heating, "the rig heating");
    await page.waitForFunction(() => window.__states.some((s) => s.heating === true), { timeout: 30000 });
  });
});
