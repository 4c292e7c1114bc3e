import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, simRig, waitFor, withApp } from "./harness.mjs";
import { clickByName, closeSheet, lastSettings, LONG, openSheet, reconnect } from "./sheets.mjs";

test("haptics and auto off reach the simulated rig as settings frames", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await openSheet(page, "settings");
    assert.equal(await page.$eval('[role="switch"][aria-label="Haptics"]', (el) => el.ariaChecked), "true");
    await clickByName(page, "Haptics", "switch");
    await waitFor(async () => (await lastSettings(page)).haptic === "00", "a 0xB9 with haptics off");

    const box = await page.waitForSelector('input[aria-label="Auto off in minutes"][type="text"]', LONG);
    await box.click();
    await page.keyboard.type("745"); // digits cut to two: 74, clamped to 60 by C++
    await page.keyboard.press("Enter");
    await waitFor(async () => (await lastSettings(page)).autoShutOff === 60, "a 0xB9 with auto off 60");
    assert.equal(await box.evaluate((el) => el.value), "60");
    assert.equal((await lastSettings(page)).haptic, "00", "haptics stay off");
  });
});

test("a device name is saved on the rig and read back after reconnecting", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await openSheet(page, "settings");
    const field = await page.waitForSelector('input[aria-label="Device name"]', LONG);
    await field.click();
    await page.keyboard.type("  Lab bench rig  ");
    await clickByName(page, "Save");
    await page.waitForSelector('::-p-aria(Saved[role="button"])', LONG);
    assert.equal((await simRig(page)).name, "Lab bench rig");
    await closeSheet(page);

    await reconnect(page);
    await openSheet(page, "settings");
    await page.waitForFunction(
      () => document.querySelector('input[aria-label="Device name"]')?.value === "Lab bench rig",
      LONG,
    );
  });
});

test("the stats grid shows the simulated rig's statistics", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await openSheet(page, "stats");
    await page.waitForSelector(".stats-grid", LONG);
    const pairs = await page.$$eval(".stat", (list) =>
      list.map((el) => [el.querySelector("dt").textContent, el.querySelector("dd").textContent]),
    );
    assert.deepEqual(pairs, [
      ["Favorite temp", "480°F"],
      ["Total cycles", "42"],
      ["Most in a day", "7"],
      ["Charge cycles", "12"],
      ["Favorite profile", "Steady"],
      ["Favorite hold", "30s"],
      ["Total time", "0h 21m 0s"],
    ]);
  });
});

