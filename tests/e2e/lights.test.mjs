import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, SWITCH2, waitFor, withApp } from "./harness.mjs";
import { clickByName, closeSheet, lastSettings, LONG, openSheet, reconnect } from "./sheets.mjs";

test("Advanced stealth dims the rig, locks brightness at 0 and sends nothing more", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await openSheet(page, "lights");
    await clickByName(page, "Advanced stealth", "switch");
    await waitFor(async () => (await lastSettings(page)).brightness === 0, "a 0xB9 with brightness 0");
    const box = await page.waitForSelector('input[aria-label="LED brightness percent"]', LONG);
    assert.equal(await box.evaluate((el) => el.value), "0");
    assert.equal(await box.evaluate((el) => el.disabled), true);
    assert.equal(await page.$eval('input[aria-label="LED brightness"]', (el) => el.disabled), true);
    const sent = (await lastSettings(page)).count;
    assert.deepEqual(await invoke(page, "lights_set_brightness", { percent: 70 }), { ok: true, value: false });
    assert.equal((await lastSettings(page)).count, sent, "nothing went to the rig");

    await clickByName(page, "Advanced stealth", "switch");
    await waitFor(async () => (await lastSettings(page)).brightness === 100, "the brightness restored");
  });
});

test("theme swatches follow the rig's firmware date", async () => {
  await withApp({}, async ({ page }) => {
    const themesShown = () =>
      page.$$eval('[aria-label="Themes"] .swatch', (list) =>
        list.map((el) => ({ name: el.querySelector(".swatch-name").textContent, locked: el.disabled, title: el.title })),
      );
    const cases = [
      { firmware: "SW2-250318-B", christmas: "locked", halloween: false },
      { firmware: "SW2-261001-A", christmas: "locked", halloween: true },
      { firmware: "SW2-261215-A", christmas: "open", halloween: true },
      { firmware: "SW2-A", christmas: "none", halloween: false },
    ];
    let connected = false;
    for (const c of cases) {
      await invoke(page, "sim_set", { deviceId: SWITCH2, firmware: c.firmware });
      if (connected) await reconnect(page);
      else await connectThroughChooser(page);
      connected = true;
      await openSheet(page, "lights");
      await page.waitForSelector('[aria-label="Themes"] .swatch', LONG);
      await waitFor(async () => (await themesShown()).some((s) => s.name === "Grape Ape"), "the theme list");
      const themes = await themesShown();
      const candyCane = themes.find((s) => s.name === "Candy Cane");
      const candyCorn = themes.find((s) => s.name === "Candy Corn");
      const note = (await page.$eval(".sheet", (el) => el.innerText)).includes(
        "Update your rig's firmware in the Dr. Dabber app for the Christmas themes.",
      );
      if (c.christmas === "locked") {
        assert.equal(candyCane?.locked, true, c.firmware);
        assert.equal(candyCane?.title, "Needs a firmware update");
        assert.ok(note, c.firmware);
      } else if (c.christmas === "open") {
        assert.equal(candyCane?.locked, false, c.firmware);
        assert.ok(!note, c.firmware);
      } else {
        assert.equal(candyCane, undefined, c.firmware);
        assert.ok(!note, c.firmware);
      }
      assert.equal(!!candyCorn, c.halloween, c.firmware);
      await closeSheet(page);
    }
    // A solid swatch sets the light mode on the rig.
    await openSheet(page, "lights");
    await (await page.waitForSelector('[data-light-mode="3"]', LONG)).click();
    await waitFor(async () => (await lastSettings(page)).lightMode === 3, "a 0xB9 with light mode Blue");
    await page.waitForSelector('[data-light-mode="3"][aria-pressed="true"]', LONG);
  });
});

