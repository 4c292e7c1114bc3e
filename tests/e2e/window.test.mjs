import assert from "node:assert/strict";
import { test } from "node:test";
import { freshDataDir, invoke, mainWindowId, run, systemBrowserRecorder, waitFor, withApp } from "./harness.mjs";

test("titles of the window and the page", async () => {
  await withApp({}, async ({ page }) => {
    assert.equal(await page.title(), "Vorpin's Dr Dabber Switch Controller");
    const id = await mainWindowId();
    const { stdout } = await run("xdotool", ["getwindowname", id]);
    assert.equal(stdout.trim(), "Vorpin Switch Controller");
    await page.waitForFunction(() => document.body.innerText.includes("Connect your Switch"));
    const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    assert.equal(background, "rgb(14, 16, 22)");
  });
});

test("first size 460 x 900 and a minimum of 320 x 360", async () => {
  await withApp({}, async ({ page }) => {
    const size = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [460, 900]);
    const { stdout } = await run("xprop", ["-id", await mainWindowId(), "WM_NORMAL_HINTS"]);
    assert.match(stdout, /program specified minimum size: 320 by 360/);
  });
});

test("size and position are restored after a restart", async () => {
  const dataDir = freshDataDir();
  await withApp({ dataDir }, async ({ page }) => {
    const id = await mainWindowId();
    await run("xdotool", ["windowsize", id, "640", "700"]);
    await run("xdotool", ["windowmove", id, "120", "80"]);
    await page.waitForFunction(() => window.innerWidth === 640 && window.innerHeight === 700);
  });
  await withApp({ dataDir }, async ({ page }) => {
    const size = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [640, 700]);
    const { stdout } = await run("xdotool", ["getwindowgeometry", await mainWindowId()]);
    assert.match(stdout, /Position: 120,80/);
  });
});

test("an unknown command is refused with its name", async () => {
  await withApp({}, async ({ page }) => {
    const result = await invoke(page, "ble_teleport", {});
    assert.deepEqual(result, { ok: false, error: "Unknown command: ble_teleport" });
    const missing = await invoke(page, "app_open_url", {});
    assert.equal(missing.ok, false);
    assert.match(missing.error, /"url"/);
  });
});

test("links for a new window open outside; the window never navigates away", async () => {
  const { env, opened } = systemBrowserRecorder();
  await withApp({ env }, async ({ page }) => {
    await page.evaluate(() => {
      const add = (id, href, target) => {
        const a = document.createElement("a");
        a.id = id;
        a.href = href;
        a.textContent = id;
        if (target) a.target = target;
        document.body.prepend(a);
      };
      add("blank", "https://example.com/blank", "_blank");
      add("plain", "https://example.com/plain");
      add("script", "javascript:void(0)", "_blank");
    });
    await page.click("#blank");
    await page.click("#plain");
    await page.click("#script");
    await waitFor(() => opened().includes("https://example.com/blank"), "the system handler to receive the link");
    assert.equal(page.url().split("?")[0], "app://ui/index.html");
    assert.doesNotMatch(opened().join("\n"), /plain/, "a plain click on an outside link neither navigates nor opens");
  });
});
