// The walking cat, the seasons' decorations and the support prompt, in the real application.
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import test from "node:test";
import { clickWhenReady, connectThroughChooser, freshDataDir, invoke, launchApp, simRig, waitFor, withApp } from "./harness.mjs";

// A value the application keeps in its store (every change is written at once); the page's
// store commands reach only the page's own keys.
const stored = (dataDir, key) => JSON.parse(readFileSync(path.join(dataDir, "store.json"), "utf8"))[key];

const LONG = { timeout: 30000 };
const count = (page, selector) => page.$$eval(selector, (els) => els.length);
// The decorations' inline styles (opacity, transform, frame, visibility) as one text: it changes
// when anything of them moves.
const looks = (page, selector) =>
  page.$$eval(selector, (els) => els.map((el) => `${el.style.cssText}`).join("|"));
/** Waits until something matched by selector moves. */
async function waitForMotion(page, selector, what) {
  const before = await looks(page, selector);
  await waitFor(async () => (await looks(page, selector)) !== before, what);
}
// What the snow's canvas shows now, as one text: it changes when a flake moves.
const snowPicture = (page) => page.$eval("canvas.snowfall", (el) => el.toDataURL());
// What the sleeping cat shows now: its breathing is an animated image, which no style or script
// change reveals, so it is watched on screen.
const catPicture = async (page) => (await (await page.$(".walking-cat")).screenshot({ encoding: "base64" }));
async function waitForCatToBreathe(page) {
  const before = await catPicture(page);
  await waitFor(async () => (await catPicture(page)) !== before, "the sleeping cat to breathe");
}
async function waitForSnowToFall(page, what) {
  const before = await snowPicture(page);
  await waitFor(async () => (await snowPicture(page)) !== before, what);
}

test("--season christmas shows the lights under the bar, 34 snowflakes, the tree and the Santa cat", async () => {
  await withApp({ args: ["--season", "christmas"] }, async ({ page }) => {
    await page.waitForSelector(".xmas-bulb", LONG);
    assert.ok(page.url().includes("christmas=1"), page.url());
    const marks = await page.evaluate(() => [...document.documentElement.classList]);
    assert.ok(marks.includes("xm") && !marks.includes("hw"), marks.join(" "));
    // one bulb every 40 px from 12 px across the device bar, hanging from its lower edge
    const { width, bulbs, lightsTop, barBottom } = await page.evaluate(() => ({
      width: document.querySelector("[data-device-bar]").clientWidth,
      bulbs: document.querySelectorAll(".xmas-bulb").length,
      lightsTop: document.querySelector(".xmas-lights").getBoundingClientRect().top,
      barBottom: document.querySelector("[data-device-bar]").getBoundingClientRect().bottom,
    }));
    assert.equal(bulbs, Math.max(2, Math.floor((width - 12) / 40) + 1));
    assert.ok(Math.abs(lightsTop - barBottom) <= 1, `the lights at ${lightsTop} px, the bar ends at ${barBottom} px`);
    assert.equal(await page.$eval("canvas.snowfall", (el) => el.dataset.flakes), "34");
    assert.equal(await count(page, ".brand-tree"), 1);
    assert.equal(await count(page, ".toggle-reindeer"), 1);
    assert.equal(await count(page, ".nav-pumpkins"), 0);
    const cat = await page.$eval(".walking-cat", (el) => [el.dataset.catState, getComputedStyle(el).backgroundImage]);
    assert.equal(cat[0], "sleep");
    assert.match(cat[1], /cat-santa-sleep/);
    await waitForCatToBreathe(page);
    assert.equal(await page.$eval("h1", (el) => el.textContent), "Connect your Switch");
    // The lights twinkle and the snow falls, still long after the start: it never stops.
    await waitForMotion(page, ".xmas-bulb", "the lights to twinkle");
    await waitForSnowToFall(page, "the snow to fall");
    await page.waitForFunction(() => performance.now() > 32000, { timeout: 45000 });
    await waitForSnowToFall(page, "the snow to go on falling");
  });
});

test("--season halloween shows the pumpkins, the spider, the witch's cat and Summon your Switch; spooky plays the clip once", async () => {
  await withApp({ args: ["--season", "halloween"] }, async ({ page }) => {
    await page.waitForSelector(".nav-pumpkins", LONG);
    assert.equal(await count(page, ".nav-pumpkins img"), 3);
    assert.equal(await page.$eval("h1", (el) => el.textContent), "Summon your Switch");
    assert.match(await page.$eval(".brand", (el) => el.textContent), /🎃/);
    assert.equal(await count(page, ".spider"), 1);
    // The spider hangs under the device bar, not behind it, and drops and sways.
    const { spiderTop, barBottom } = await page.evaluate(() => ({
      spiderTop: document.querySelector(".spider").getBoundingClientRect().top,
      barBottom: document.querySelector("[data-device-bar]").getBoundingClientRect().bottom,
    }));
    assert.ok(spiderTop >= barBottom - 1, `the spider at ${spiderTop} px, the bar ends at ${barBottom} px`);
    await waitForMotion(page, ".spider-hanging", "the spider to move");
    assert.equal(await count(page, ".snowfall"), 0);
    assert.match(await page.$eval(".walking-cat", (el) => getComputedStyle(el).backgroundImage), /cat-witch/);
    // The clip plays full-window, muted, and is removed when it ends.
    await page.evaluate(() => {
      window.__clip = [];
      new MutationObserver(() => {
        const v = document.querySelector(".spooky-video");
        if (v && !window.__clip.includes(v)) {
          window.__clip.push(v);
          v.addEventListener("playing", () => (v.dataset.played = "1"));
        }
      }).observe(document.body, { childList: true, subtree: true });
      window.dispatchEvent(new Event("vorpin:spooky"));
    });
    await page.waitForFunction(() => window.__clip.length === 1 && window.__clip[0].muted, LONG);
    await page.waitForFunction(() => !document.querySelector(".spooky-video"), LONG);
    assert.equal(await page.evaluate(() => window.__clip[0].dataset.played ?? window.__clip[0].error?.code ?? "none"), "1");
  });
});

test("with reduced motion nothing animates: the cat sleeps over its button and no snow, bat, light or clip moves", async () => {
  for (const season of ["christmas", "halloween"]) {
    await withApp({ args: ["--season", season] }, async ({ page }) => {
      await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
      await page.waitForSelector('.walking-cat[data-cat-state="sleep"]', LONG);
      // The style sheet stops the animations at once; the page then drops the flakes too.
      await page.waitForFunction(
        () => document.getAnimations().length === 0 && !document.querySelector(".snowfall"),
        LONG,
      );
      // What moves is drawn by the page on its own ticks, not by animations: watch the
      // decorations' styles for changes from here on.
      await page.evaluate(() => {
        window.__moved = [];
        new MutationObserver((changes) => window.__moved.push(...changes.map((c) => c.target.getAttribute("class")))).observe(
          document.body,
          { attributes: true, attributeFilter: ["style"], subtree: true },
        );
        window.__watchedFrom = performance.now();
      });
      await page.evaluate(() => window.dispatchEvent(new Event("vorpin:spooky")));
      // The cat sits centred over the current view's button, and switching views moves it there at
      // once: on the page's next render, so within a couple of frames, never by running there.
      await page.evaluate(() => {
        window.__catOffset = () => {
          const cat = document.querySelector(".walking-cat").getBoundingClientRect();
          const button = document.querySelector(".nav-btn.active").getBoundingClientRect();
          return cat.left + cat.width / 2 - (button.left + button.width / 2);
        };
      });
      const centred = async (when) => {
        const settled = await page
          .waitForFunction(() => Math.abs(window.__catOffset()) < 1, { timeout: 2000 })
          .then(() => true, () => false);
        const off = await page.evaluate(() => window.__catOffset());
        assert.ok(settled, `${season}: ${when}, cat off its button by ${off} px`);
      };
      await centred("at start");
      await (await page.waitForSelector('[data-nav="social"]', LONG)).click();
      await page.waitForFunction(() => document.querySelector(".nav-btn.active")?.dataset.nav === "social", LONG);
      await centred("after the view change");
      assert.equal(await page.$eval(".walking-cat", (el) => el.dataset.catState), "sleep");
      // lying still: the sheet's frame, not the breathing image
      assert.doesNotMatch(await page.$eval(".walking-cat", (el) => getComputedStyle(el).backgroundImage), /-sleep/);
      assert.equal(await count(page, ".spooky-video"), 0, season);
      assert.equal(await page.evaluate(() => document.getAnimations().length), 0, season);
      // Stillness can only be watched for: past a few of the decorations' slowest ticks (500 ms).
      await page.waitForFunction(() => performance.now() - window.__watchedFrom > 1600, LONG);
      const moved = await page.evaluate(() =>
        window.__moved.filter((name) => /xmas|spider|scene|reindeer|bat|snow/.test(String(name))),
      );
      assert.deepEqual(moved, [], `${season}: decorations moved`);
    });
  }
});

/** Heats the simulated rig and stops it again, as a person does with the fire button. */
async function oneSession(page) {
  await clickWhenReady(page, ".fire-btn");
  await waitFor(async () => (await simRig(page)).heating, "the rig heating");
  await clickWhenReady(page, ".fire-stop");
  await waitFor(async () => !(await simRig(page)).heating, "the rig stopped");
}

test("the third completed session opens the support prompt 1.5 s after heating stops; once answered it never returns", async () => {
  const dataDir = freshDataDir();
  try {
    // Two sessions from earlier runs (counting each session is the C++ tests' job; here a quick
    // second Fire would fall inside the window that joins a session resumed at once).
    writeFileSync(path.join(dataDir, "store.json"), JSON.stringify({ switch2_sessions_done: "2" }));
    await withApp({ dataDir }, async ({ page }) => {
      await connectThroughChooser(page);
      // When the page heard heating stop, and when the prompt appeared.
      await page.evaluate(() => {
        window.__stoppedAt = null;
        window.vorpinHost.on("rig:state", (s) => {
          if (s.heating === false && window.__stoppedAt === null) window.__stoppedAt = performance.now();
        });
        new MutationObserver(() => {
          if (!window.__promptAt && document.querySelector(".support-dialog")) window.__promptAt = performance.now();
        }).observe(document.body, { childList: true, subtree: true });
      });
      assert.equal(await count(page, ".support-dialog"), 0);
      await oneSession(page);
      await page.waitForSelector('::-p-aria(support tamsel?[role="dialog"])', LONG);
      const waited = await page.evaluate(() => window.__promptAt - window.__stoppedAt);
      assert.ok(waited >= 1450 && waited < 4000, `the prompt opened ${waited} ms after heating stopped`);
      const text = await page.$eval(".support-dialog", (el) => el.textContent);
      assert.match(text, /This app was made for free by tamsel\. Want to show some love\?/);
      assert.match(text, /buy tamsel a dab/);
      assert.match(text, /no i hate tamsel/);
      assert.equal(stored(dataDir, "switch2_sessions_done"), "3");
      // The backdrop does not close it; Escape answers "no".
      await page.mouse.click(3, 3);
      assert.equal(await count(page, ".support-dialog"), 1);
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => !document.querySelector(".support-dialog"), LONG);
      assert.equal(stored(dataDir, "switch2_tamsel_shown"), "no");
    });
    await withApp({ dataDir }, async ({ page }) => {
      await connectThroughChooser(page);
      const timeFrames = async () => (await simRig(page)).frames.filter((f) => f.startsWith("b1")).length;
      const before = await timeFrames();
      await oneSession(page);
      // The statistics are asked for 2 s after a session ends: past the prompt's 1.5 s.
      await waitFor(async () => (await timeFrames()) > before, "the statistics refresh after the session");
      assert.equal(await count(page, ".support-dialog"), 0);
      assert.equal((await invoke(page, "support_state")).value.open, false);
      assert.equal(stored(dataDir, "switch2_sessions_done"), "4");
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test("without --season the date decides", async () => {
  await withApp({ seasonFromDate: true }, async ({ page }) => {
    await page.waitForSelector(".walking-cat", LONG);
    assert.ok(!/halloween=|christmas=/.test(page.url()), page.url());
    const today = new Date();
    const [month, day] = [today.getMonth() + 1, today.getDate()];
    const marks = await page.evaluate(() => [...document.documentElement.classList]);
    assert.equal(marks.includes("hw"), month === 10 || (month === 11 && day === 1), marks.join(" "));
    assert.equal(marks.includes("xm"), month === 12 && day <= 26, marks.join(" "));
  });
});

test("--season accepts only halloween, christmas or none", async () => {
  const { run, appBinary } = await import("./harness.mjs");
  await assert.rejects(run(appBinary, ["--season", "easter"]), (e) => e.code === 2 && /--season must be/.test(e.stderr));
  const { stdout } = await run(appBinary, ["--help"]);
  assert.match(stdout, /--season <SEASON>\s+Show the decorations of SEASON \(halloween, christmas or\s+none\) whatever the date; without it\s+the date decides\./);
});
