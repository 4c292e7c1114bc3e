import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, simRig, waitFor, withApp } from "./harness.mjs";
import { clickByName as click, LONG, openShare, SHARE_INDEX } from "./sheets.mjs";


test("exporting the simulated rig's five profiles gives the codec's code for them", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    const profiles = (await simRig(page)).profiles.map((p) => ({
      temperature: p.tempF,
      holdTime: p.holdSecs,
      modeIdx: SHARE_INDEX[p.mode] ?? 0,
      ...(p.mode === 241 ? { customCurve: p.curve } : {}),
    }));
    const expected = await invoke(page, "share_encode", { profiles });
    assert.equal(expected.ok, true, JSON.stringify(expected));

    await openShare(page);
    await page.waitForFunction(() => document.querySelectorAll(".share-row").length === 5, LONG);
    await click(page, "Generate code");
    const field = await page.waitForSelector('input[aria-label="Share code"]', LONG);
    assert.equal(await field.evaluate((el) => el.value), expected.value);
    await click(page, "Copy");
    await page.waitForSelector('::-p-aria(Copied[role="button"])', LONG);
  });
});
