import assert from "node:assert/strict";
import { test } from "node:test";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { connectThroughChooser, freePort, freshDataDir, invoke, SWITCH2, simRig, waitFor, withApp } from "./harness.mjs";
import { clickByName, hasText, LONG, openSheet } from "./sheets.mjs";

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
