// What the Social end-to-end tests share: pressing a control once it is enabled, waiting for a
// text, and checking a screen with axe-core in both window shapes (SOCIAL_SCREENSHOTS=<dir>
// keeps a picture of each).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { accessibilityProblems } from "./accessibility.mjs";
import { mainWindowId, run } from "./harness.mjs";

const SHAPES = [
  ["portrait", 460, 900],
  ["landscape", 900, 560],
];
export const LONG = { timeout: 30000 };

/** Presses the control with this accessible name and role once it is enabled. */
export async function clickButton(page, name, role = "button") {
  const button = await page.waitForSelector(`::-p-aria([name="${name}"][role="${role}"])`, LONG);
  await page.waitForFunction((b) => !b.disabled, LONG, button);
  await button.click();
}

export const waitForText = (page, selector, words) =>
  page.waitForFunction((s, w) => document.querySelector(s)?.innerText.includes(w), LONG, selector, words);

/** axe-core on the screen in both window shapes (and a picture of each when asked). */
export async function checkScreen(page, name) {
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
