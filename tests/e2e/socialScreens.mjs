// What the social screens' end-to-end tests share: pressing a named button once it is enabled,
// and axe-core on a screen in both window shapes (SOCIAL_SCREENSHOTS=<dir> keeps a picture of each).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { accessibilityProblems } from "./accessibility.mjs";
import { mainWindowId, run } from "./harness.mjs";

export const LONG = { timeout: 30000 };

const SHAPES = [
  ["portrait", 460, 900],
  ["landscape", 900, 560],
];

export async function clickButton(page, name) {
  const button = await page.waitForSelector(`::-p-aria([name="${name}"][role="button"])`, LONG);
  await page.waitForFunction((b) => !b.disabled, LONG, button);
  await button.click();
}

export async function checkInBothShapes(page, name) {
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

/** Social turned on from the gate with a new account, the code "saved", back at the controller. */
export async function turnOnSocial(page) {
  await page.click("button[data-nav='social']");
  await clickButton(page, "Turn on Social");
  await clickButton(page, "I've saved it");
  await page.waitForSelector(".social-tabs [role=tab][aria-selected=true]", LONG);
  await page.click("button[aria-label='Back to controller']");
  await page.waitForFunction(() => !document.querySelector(".social-view"), LONG);
}

/** From the controller to the Profile screen's Rigs & Sync tab (Social on and signed in). */
export async function openRigsTab(page) {
  await page.click("button[data-nav='social']");
  await (await page.waitForSelector("::-p-aria([name='Profile'][role='tab'])", LONG)).click();
  await (await page.waitForSelector("::-p-aria([name='Rigs & Sync'][role='tab'])", LONG)).click();
}
