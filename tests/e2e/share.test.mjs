import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, simRig, waitFor, withApp } from "./harness.mjs";

const LONG = { timeout: 30000 };
const SHARE_INDEX = { 161: 0, 177: 1, 193: 2, 209: 3, 225: 4, 241: 5 };

async function openShare(page) {
  await (await page.waitForSelector('::-p-aria(Share profiles[role="button"])', LONG)).click();
  await page.waitForSelector('::-p-aria(Share profiles[role="dialog"])', LONG);
}

async function click(page, name, role = "button") {
  await (await page.waitForSelector(`::-p-aria(${name}[role="${role}"])`, LONG)).click();
}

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
