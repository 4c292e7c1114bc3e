// Claimed rigs through the window against the backend stand-in: connecting the simulated rig
// asks to claim it, "Yes" puts it on the profile with its sessions and time, the Rigs & Sync tab
// lists it and sends it up on demand. Every screen passes axe-core in both window shapes;
// SOCIAL_SCREENSHOTS=<dir> keeps a picture of each.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { accessibilityProblems } from "./accessibility.mjs";
import { connectThroughChooser, mainWindowId, run, withApp } from "./harness.mjs";
import { startStandIn } from "./standin.mjs";

const SHAPES = [
  ["portrait", 460, 900],
  ["landscape", 900, 560],
];
const LONG = { timeout: 30000 };

const waitForText = (page, selector, words) =>
  page.waitForFunction((s, w) => document.querySelector(s)?.innerText.includes(w), LONG, selector, words);

async function clickButton(page, name) {
  const button = await page.waitForSelector(`::-p-aria([name="${name}"][role="button"])`, LONG);
  await page.waitForFunction((b) => !b.disabled, LONG, button);
  await button.click();
}

async function checkScreen(page, name) {
  const window = await mainWindowId();
  for (const [shape, width, height] of SHAPES) {
    await run("xdotool", ["windowsize", window, String(width), String(height)]);
    await page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, LONG, width, height);
    assert.deepEqual(await accessibilityProblems(page), [], `${name}, ${shape}`);
    if (process.env.SOCIAL_SCREENSHOTS) {
      mkdirSync(process.env.SOCIAL_SCREENSHOTS, { recursive: true });
      await page.screenshot({ path: path.join(process.env.SOCIAL_SCREENSHOTS, `${name}-${shape}.png`) });
    }
  }
}

let standIn;
before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.stop();
});

test("a new rig is asked about, claimed, listed and sent up on demand", async () => {
  await withApp({ env: standIn.env, keyring: true }, async ({ page }) => {
    await page.click("button[data-nav='social']");
    await clickButton(page, "Turn on Social");
    await clickButton(page, "I've saved it");
    await page.click("::-p-aria([name='Profile'][role='tab'])");
    await page.click("::-p-aria([name='Rigs & Sync'][role='tab'])");
    await waitForText(page, ".social-view", "Nothing here yet. Connect a rig and it appears after the first sync.");
    await waitForText(page, ".social-view", "Connect a rig first");
    await checkScreen(page, "rigs-none");
    await page.click("button[aria-label='Back to controller']");

    await connectThroughChooser(page);
    await waitForText(page, ".claim-dialog", "Is this your rig?");
    await waitForText(page, ".claim-dialog", "Yes adds its sessions to your stats.");
    await checkScreen(page, "claim-question");
    await clickButton(page, "Yes");
    await page.waitForFunction(() => !document.querySelector(".claim-dialog"), LONG);

    await page.click("button[data-nav='social']");
    await page.click("::-p-aria([name='Profile'][role='tab'])");
    await page.click("::-p-aria([name='Rigs & Sync'][role='tab'])");
    await page.waitForSelector(".rig-row", LONG);
    await waitForText(page, ".rig-row", "42 cycles · 21m · synced just now");
    await checkScreen(page, "rigs-one");
    await clickButton(page, "Update my stats and profiles");
    await waitForText(page, ".social-view", "Sent up. The board will show it next time you open it.");
    await waitForText(page, ".social-view", "Wait ");
    await checkScreen(page, "rigs-sent");
  });
});
