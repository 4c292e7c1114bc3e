import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, simRig, SWITCH2, waitFor, withApp } from "./harness.mjs";
import { clickByName as click, LONG, openShare, SHARE_INDEX } from "./sheets.mjs";


test("importing a code writes its profiles to the rig, read back from the rig", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    const code = (
      await invoke(page, "share_encode", {
        profiles: [
          null,
          { temperature: 455, holdTime: 40, modeIdx: 1 },
          null,
          { temperature: 520, holdTime: 25, modeIdx: 5, customCurve: [{ tempF: 400, timeSecs: 0 }, { tempF: 450, timeSecs: 20 }] },
          null,
        ],
      })
    ).value;

    await openShare(page);
    await click(page, "Import", "tab");
    const field = await page.waitForSelector('input[placeholder="Paste code here"]', LONG);
    await field.click();
    await page.keyboard.type("not a code");
    await click(page, "Preview");
    await page.waitForFunction(
      () => document.querySelector(".share-error")?.textContent === "Invalid code — check it was copied correctly",
      LONG,
    );
    await field.click({ clickCount: 3 });
    await page.keyboard.type(code);
    await click(page, "Preview");
    await page.waitForFunction(() => document.querySelectorAll(".share-preview-row").length === 2, LONG);
    const details = await page.$$eval(".share-preview-row .share-detail", (l) => l.map((el) => el.textContent));
    assert.deepEqual(details, ["455°F · Ascent · 40s", "520°F · Custom [400°F/0s, 450°F/20s] · 25s"]);
    // P4's profile goes to slot 5.
    await page.select(".share-preview-row:nth-child(2) select", "5");
    await click(page, "Import");
    await page.waitForFunction(() => document.querySelector(".share-done")?.textContent === "Done", { timeout: 60000 });

    const rig = (await simRig(page)).profiles;
    assert.deepEqual(
      { tempF: rig[1].tempF, mode: rig[1].mode, holdSecs: rig[1].holdSecs },
      { tempF: 455, mode: 177, holdSecs: 40 },
    );
    assert.equal(rig[4].tempF, 520);
    assert.equal(rig[4].mode, 241);
    assert.equal(rig[4].holdSecs, 25);
    assert.deepEqual(rig[4].curve.slice(0, 2), [
      { tempF: 400, timeSecs: 0 },
      { tempF: 450, timeSecs: 20 },
    ]);

    // Closed and opened again, the dialog shows where it was.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".share-dialog"), LONG);
    await openShare(page);
    await page.waitForFunction(() => document.querySelector(".share-done")?.textContent === "Done", LONG);
    await waitFor(async () => (await page.$eval('input[placeholder="Paste code here"]', (el) => el.value)) === code, "the pasted code kept");
  });
});

test("the share dialog stays through a drop and shows its preview again in a new unit", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await openShare(page);
    await click(page, "Import", "tab");
    await page.type('input[placeholder="Paste code here"]', "ZB4AAAAAAAAAAAAA");
    await click(page, "Preview");
    const detail = () => page.$eval(".share-preview-row .share-detail", (el) => el.textContent);
    await waitFor(async () => (await detail()) === "500°F · Steady · 30s", "the preview in °F");

    await invoke(page, "rig_set_screen_unit", { unit: "C" });
    await waitFor(async () => (await detail()) === "260°C · Steady · 30s", "the preview in °C");

    await invoke(page, "sim_drop", { deviceId: SWITCH2 });
    await waitFor(async () => !(await invoke(page, "rig_get_state")).value.connected, "the rig gone");
    assert.ok(await page.$(".share-dialog"), "a drop does not close the dialog");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".share-dialog"), LONG);
  });
});
