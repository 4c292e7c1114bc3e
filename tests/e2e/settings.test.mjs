import assert from "node:assert/strict";
import { test } from "node:test";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { connectThroughChooser, freePort, freshDataDir, invoke, SWITCH2, simRig, waitFor, withApp } from "./harness.mjs";

const LONG = { timeout: 30000 };

// The payload bytes of the newest 0xB9 settings frame the simulated rig received.
async function lastSettings(page) {
  const frames = (await simRig(page)).frames.filter((f) => f.startsWith("b914"));
  const hex = frames.at(-1) ?? "";
  return {
    count: frames.length,
    lightMode: parseInt(hex.slice(12, 14), 16),
    autoShutOff: parseInt(hex.slice(16, 18), 16),
    haptic: hex.slice(22, 24),
    brightness: parseInt(hex.slice(26, 28), 16),
  };
}

async function openSheet(page, name) {
  await (await page.waitForSelector(`[data-sheet-toggle="${name}"]`, LONG)).click();
  await page.waitForSelector(".sheet", LONG);
  // Clicks land where the controls stay: after the sheet has slid in.
  await page.waitForFunction(() => document.querySelector(".sheet")?.getAnimations({ subtree: true }).length === 0, LONG);
}

async function closeSheet(page) {
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.querySelector(".sheet"), LONG);
}

async function clickByName(page, name, role = "button") {
  await (await page.waitForSelector(`::-p-aria(${name}[role="${role}"])`, LONG)).click();
}

const hasText = (page, text, timeout = 30000) =>
  page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);

async function reconnect(page) {
  await clickByName(page, "Disconnect");
  await page.waitForFunction(() => !document.querySelector(".fire-btn"), LONG);
  await connectThroughChooser(page);
}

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

test("cleaning assist waits for 200 °F, counts down and stops the rig; automation is refused meanwhile", async () => {
  const dataDir = freshDataDir();
  // The local control server on, to see the executor refuse while cleaning runs.
  writeFileSync(path.join(dataDir, "store.json"), JSON.stringify({ switch2_social_enabled: "1", switch2_local_enabled: "1" }));
  const port = await freePort();
  try {
    await withApp({ dataDir, args: ["--local-port", String(port)] }, async ({ page }) => {
      await connectThroughChooser(page);
      await openSheet(page, "settings");
      await clickByName(page, "Open");
      await clickByName(page, "Start");
      await hasText(page, "Heating up… waiting for 200°F");
      await waitFor(async () => (await simRig(page)).frames.includes("c604aac6"), "the clean start frame");

      const token = JSON.parse(readFileSync(path.join(dataDir, "store.json"), "utf8")).local_api_token;
      const outcome = await fetch(`http://127.0.0.1:${port}/command`, {
        method: "POST",
        body: JSON.stringify({ token, action: "set_brightness", args: { value: 40 } }),
      }).then((r) => r.json());
      assert.equal(outcome.ok, false);
      assert.match(JSON.stringify(outcome), /Cleaning assist is running\./);

      // Escape does not close the dialog while cleaning.
      await page.keyboard.press("Escape");
      assert.ok(await page.$('::-p-aria(Cancel[role="button"])'));
      await hasText(page, "seconds remaining", 60000);
      assert.ok((await simRig(page)).temperature >= 200);
      await hasText(page, "Cleaning complete", 60000);
      await waitFor(async () => (await simRig(page)).frames.includes("c60400c6"), "the clean stop frame");
      assert.equal((await simRig(page)).cleaning, false);
      await page.waitForSelector('::-p-aria(Start[role="button"])', LONG);
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test("the battery falling through the threshold opens the low-battery dialog once", async () => {
  await withApp({}, async ({ page }) => {
    await invoke(page, "sim_set", { deviceId: SWITCH2, battery: 22 });
    await connectThroughChooser(page);
    await invoke(page, "sim_set", { deviceId: SWITCH2, battery: 19 });
    await page.waitForSelector('::-p-aria(Low battery[role="dialog"])', LONG);
    await hasText(page, "Your Switch is at 19% battery remaining.");
    await clickByName(page, "Don't show again");
    await page.waitForFunction(() => !document.querySelector(".dialog-overlay"), LONG);
    const read = await invoke(page, "settings_read");
    assert.equal(read.value.settings.lowBatteryDismissed, true);
    // Rising above and falling again counts, but the dialog stays away.
    await invoke(page, "sim_set", { deviceId: SWITCH2, battery: 40 });
    await invoke(page, "sim_set", { deviceId: SWITCH2, battery: 10 });
    await waitFor(async () => (await invoke(page, "rig_get_state")).value.battery <= 10, "the level reported");
    assert.equal(await page.$(".dialog-overlay"), null);
  });
});
