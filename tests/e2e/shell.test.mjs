import assert from "node:assert/strict";
import { test } from "node:test";
import { freshDataDir, mainWindowId, run, withApp } from "./harness.mjs";

const navHidden = (page) => page.evaluate(() => document.documentElement.classList.contains("nav-hidden"));

test("the navigation bar hidden by its toggle stays hidden after a restart", async () => {
  const dataDir = freshDataDir();
  await withApp({ dataDir }, async ({ page }) => {
    await page.waitForSelector("nav[aria-label='Main navigation']");
    assert.equal(await navHidden(page), false);
    await page.click("button[aria-label='Hide the navigation bar']");
    await page.waitForSelector("button[aria-label='Show the navigation bar']");
    assert.equal(await navHidden(page), true);
  });
  await withApp({ dataDir }, async ({ page }) => {
    await page.waitForFunction(() => document.documentElement.classList.contains("nav-hidden"));
    // Tab through the whole page never lands on the hidden bar's buttons.
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("Tab");
      const label = await page.evaluate(() => document.activeElement?.textContent);
      assert.ok(label !== "Controller" && label !== "Social", `Tab reached ${label}`);
    }
    await page.click("button[aria-label='Show the navigation bar']");
    await page.waitForFunction(() => !document.documentElement.classList.contains("nav-hidden"));
  });
});

test("a sheet docks to the bottom in the narrow window, sits under the bar in a wide one, and closes on Escape or an outside press", async () => {
  await withApp({}, async ({ page }) => {
    const sheetBox = async () => {
      await page.waitForFunction(() => document.querySelector("section.sheet")?.getAnimations().length === 0);
      return page.evaluate(() => {
        const sheet = document.querySelector("section.sheet");
        const bar = document.querySelector("[data-device-bar]").getBoundingClientRect();
        const r = sheet?.getBoundingClientRect();
        const view = { barBottom: bar.bottom, width: innerWidth, height: innerHeight };
        return r && { left: r.left, right: r.right, top: r.top, bottom: r.bottom, ...view };
      });
    };
    await page.click("button[aria-label='Settings']");
    await page.waitForSelector("section.sheet");
    let box = await sheetBox();
    assert.equal(box.bottom, box.height, "docked to the bottom edge");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("section.sheet"));

    await run("xdotool", ["windowsize", await mainWindowId(), "900", "560"]);
    await page.waitForFunction(() => innerWidth === 900);
    await page.click("button[aria-label='Light settings']");
    await page.waitForSelector("section[aria-labelledby] h2");
    box = await sheetBox();
    const tools = await page.evaluate(() => document.querySelector(".bar-tools").getBoundingClientRect().left);
    assert.equal(box.left, tools);
    assert.ok(box.top >= box.barBottom && box.right <= box.width - 16, JSON.stringify(box));
    await page.mouse.click(450, 450);
    await page.waitForFunction(() => !document.querySelector("section.sheet"));
  });
});
