import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, simRig, waitFor, withApp } from "./harness.mjs";

const rigFrames = async (page) => (await simRig(page)).frames;

async function clickButton(page, name) {
  const button = await page.waitForSelector(`::-p-aria(${name}[role="button"])`, { timeout: 30000 });
  await button.click();
}

test("connect from the connect screen through the chooser, then Fire and Stop reach the rig", async () => {
  await withApp({}, async ({ page }) => {
    // Returns once the loading overlay, which counts the profile reports, went away.
    await connectThroughChooser(page);
    await page.waitForFunction(() => document.body.innerText.includes("Disconnect"), { timeout: 30000 });
    assert.ok((await rigFrames(page)).some((f) => f.startsWith("b109")), "the time frame follows the connect");

    await (await page.waitForSelector(".fire-btn", { timeout: 30000 })).click();
    await waitFor(async () => (await rigFrames(page)).some((f) => f.startsWith("b914") && f.slice(20, 22) === "aa"), "a 0xB9 with heat on");
    await waitFor(async () => (await invoke(page, "sim_state")).value.rigs[0].heating, "the rig heating");
    await (await page.waitForSelector(".fire-stop", { timeout: 30000 })).click();
    await waitFor(async () => {
      const b9 = (await rigFrames(page)).filter((f) => f.startsWith("b914"));
      return b9.length >= 2 && b9.at(-1).slice(20, 22) === "00";
    }, "a 0xB9 with heat off");
  });
});

test("a cancelled chooser shows the connect failure text", async () => {
  await withApp({}, async ({ page }) => {
    await clickButton(page, "Switch 2");
    await page.waitForSelector(".ble-picker-row", { timeout: 30000 });
    await page.keyboard.press("Escape");
    await page.waitForFunction(
      () => document.body.innerText.includes("Failed to connect. Make sure the device is on and nearby."),
      { timeout: 30000 },
    );
    const controls = await invoke(page, "rig_controls_state");
    assert.equal(controls.value.connecting, false);
    assert.equal(controls.value.error, "Failed to connect. Make sure the device is on and nearby.");
  });
});

test("reloading the page while the chooser is open ends the connect with its failure text", async () => {
  await withApp({}, async ({ page }) => {
    await clickButton(page, "Switch 2");
    await page.waitForSelector(".ble-picker-row", { timeout: 30000 });
    await page.reload();
    await page.waitForFunction(() => !!window.vorpinHost, { timeout: 30000 });
    await waitFor(async () => (await invoke(page, "rig_controls_state")).value?.connecting === false, "the connect ended");
    await page.waitForFunction(
      () => document.body.innerText.includes("Failed to connect. Make sure the device is on and nearby."),
      { timeout: 30000 },
    );
  });
});
