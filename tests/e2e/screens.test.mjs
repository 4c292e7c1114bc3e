// The connect and control screens used as a person would, against the simulated Switch 2.
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { clickWhenReady, connectThroughChooser, freshDataDir, invoke, mainWindowId, run, simRig, SWITCH2, waitFor, withApp } from "./harness.mjs";

const LONG = { timeout: 30000 };

const framesOf = async (page, opcode) => (await simRig(page)).frames.filter((f) => f.startsWith(opcode));

/** Records every text the loading overlay shows (null while it is gone). */
function recordOverlay(page) {
  return page.evaluate(() => {
    const seen = (window.__overlaySeen = []);
    const note = () => {
      const text = document.querySelector('[aria-label="Loading profiles"]')?.textContent ?? null;
      if (seen.at(-1) !== text) seen.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

const shownTemperature = (page) =>
  page.$eval(".temperature-value", (el) => Number(el.textContent));

/** The settings frame for the simulated rig as it starts: profile 1, Grape Ape lights, 15 min
 * auto-off, °F, haptic on, full brightness, no offset; with the heat flag and extension count. */
function b9(heat, extensions) {
  const bytes = [0xb9, 20, 0, 1, 0, 1, 26, 1, 15, 15, heat ? 0xaa : 0, 0xaa, extensions, 100, 0, 0, 0, 0, 0, 0xb9];
  return bytes.map((b) => b.toString(16).padStart(2, "0")).join("");
}

test("connecting counts the profiles up, then the screen follows the heating rig and Fire, Stop, Fire, +10 send exact frames", async () => {
  await withApp({}, async ({ page }) => {
    await recordOverlay(page);
    await connectThroughChooser(page);
    const seen = await page.evaluate(() => window.__overlaySeen);
    const counts = seen.filter((t) => t?.startsWith("Loading profiles")).map((t) => t.slice("Loading profiles".length));
    assert.equal(counts[0], "0 / 5", JSON.stringify(seen));
    const numbers = counts.map((c) => Number(c.split(" / ")[0]));
    assert.deepEqual(numbers, [...numbers].sort((a, b) => a - b), `the count only rises: ${JSON.stringify(seen)}`);
    assert.ok(numbers.at(-1) >= 4, JSON.stringify(seen));
    assert.equal(seen.at(-1), null, "the overlay went away once the rig had reported its whole state");

    const before = (await framesOf(page, "b9")).length;
    const startTemp = await shownTemperature(page);
    await clickWhenReady(page, ".fire-btn");
    await waitFor(async () => (await simRig(page)).heating, "the rig heating");
    // Whatever the rig reached a moment ago, the screen catches up with; it never runs ahead.
    const reported = await waitFor(async () => {
      const now = Math.floor((await simRig(page)).temperature);
      return now >= startTemp + 10 && now;
    }, "the rig warming by 10 °F");
    await waitFor(async () => (await shownTemperature(page)) >= reported, `the screen showing ${reported} °F or more`);
    assert.ok((await shownTemperature(page)) <= Math.ceil((await simRig(page)).temperature));

    await clickWhenReady(page, ".fire-stop");
    await waitFor(async () => !(await simRig(page)).heating, "the rig stopped");
    await clickWhenReady(page, ".fire-btn");
    await clickWhenReady(page, ".fire-add");
    await waitFor(async () => (await framesOf(page, "b9")).length >= before + 4, "four settings frames");
    assert.deepEqual((await framesOf(page, "b9")).slice(before), [b9(true, 0), b9(false, 0), b9(true, 0), b9(true, 1)]);
  });
});

test("a typed 280 °F goes out as 300 °F, and holding + in °C stops at 343 and sends 649 °F", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    const field = ".target-input input";
    const lastTempFrame = async () => (await framesOf(page, "b308")).at(-1);
    // The field selects its whole text on focus, on the next frame and after 50 ms; people type
    // after the third selection (counted by call: a repeated selection fires no event).
    await page.evaluate(() => {
      const select = HTMLInputElement.prototype.select;
      HTMLInputElement.prototype.select = function () {
        window.__selects++;
        return select.call(this);
      };
    });
    const typeTarget = async (text) => {
      await page.evaluate(() => (window.__selects = 0));
      await page.click(field);
      await page.waitForFunction(() => window.__selects >= 3);
      await page.keyboard.type(text);
    };

    await typeTarget("280");
    await page.keyboard.press("Enter");
    await waitFor(async () => (await lastTempFrame()) === "b30801012c0094b3", "a 300 °F temperature frame");
    // A report the rig sent before taking the new target may still show the old one for a moment.
    await page.waitForFunction((sel) => document.querySelector(sel).value === "300", LONG, field);

    await page.click('.unit-toggle button[aria-pressed="false"]');
    await page.waitForFunction(() => document.querySelector(".temperature-unit")?.textContent === "°C");
    await typeTarget("340");
    await page.keyboard.press("Enter");
    await waitFor(async () => (await lastTempFrame()) === "b3080102840154b3", "a 340 °C (644 °F) frame");

    const raise = await page.$('button[aria-label="Raise target"]');
    const box = await raise.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForFunction((sel) => document.querySelector(sel).value === "343", LONG, field);
    // Still holding: the stepper keeps sending the top (649 °F) and the field stays at 343.
    const topFrame = "b3080102890156b3";
    const sentTop = async () => (await framesOf(page, "b308")).filter((f) => f === topFrame).length;
    await waitFor(async () => (await sentTop()) >= 3, "the top sent three times while held");
    assert.equal(await page.$eval(field, (el) => el.value), "343");
    await page.mouse.up();
    await waitFor(async () => (await lastTempFrame()) === "b3080102890156b3", "a 649 °F frame");
    assert.equal((await invoke(page, "rig_get_state")).value.targetTemp, 649);
  });
});

// The one test on the real reconnect quiet time.
test("a dropped rig shows the connect screen and comes back by itself after the quiet time; the stored setting links it at the next start", async () => {
  const dataDir = freshDataDir();
  try {
    await withApp({ dataDir }, async ({ page }) => {
      // The first time the user links the rig by hand; that is what auto-connect looks for later.
      await connectThroughChooser(page);
      assert.deepEqual(await invoke(page, "rig_set_auto_connect_enabled", { enabled: true }), { ok: true, value: null });
      const dropped = Date.now();
      assert.deepEqual(await invoke(page, "sim_drop", { deviceId: SWITCH2 }), { ok: true, value: null });
      await page.waitForSelector('::-p-aria(Switch 2[role="button"])', LONG);
      assert.equal(await page.$(".fire-btn"), null);
      // 15 s of quiet time, a scan that sees the rig at once, 2 s to settle, then the connect.
      await waitFor(async () => (await invoke(page, "rig_get_state")).value.connected, "the automatic reconnect", 40000, 250);
      assert.ok(Date.now() - dropped >= 17000, "not before the quiet time and the settle time");
      assert.equal((await invoke(page, "rig_get_state")).value.postConnectSyncing, true);
      await page.waitForSelector(".fire-btn", LONG);
      assert.equal(await page.$(".ble-picker-row"), null, "no chooser: the rig came back on its own");
      assert.ok((await simRig(page)).connected);
    });
    const storePath = path.join(dataDir, "store.json");
    const stored = JSON.parse(readFileSync(storePath, "utf8"));
    writeFileSync(storePath, JSON.stringify({ ...stored, switch2_autoconnect: "1" }));
    await withApp({ dataDir }, async ({ page }) => {
      await page.waitForSelector(".fire-btn", LONG);
      assert.equal(await page.$(".ble-picker-row"), null, "no chooser: the stored setting linked the rig");
      assert.ok((await simRig(page)).connected);
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test("Escape with a sheet and a dialog open closes only the dialog, and Tab stays inside the dialog", async () => {
  await withApp({}, async ({ page }) => {
    await page.click("button[aria-label='Settings']");
    await page.waitForSelector("section.sheet");
    // The host asks for a device while the sheet is open: the chooser dialog opens over it.
    const asked = invoke(page, "sim_request_device", { services: ["0000fee7-0000-1000-8000-00805f9b34fb"] });
    await page.waitForSelector(".ble-picker-row", LONG);

    const focusedInDialog = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        return { inside: !!el?.closest('[role="dialog"]'), text: el?.textContent ?? "" };
      });
    const visited = new Set();
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Tab");
      const focus = await focusedInDialog();
      assert.ok(focus.inside, `Tab left the dialog for "${focus.text}"`);
      visited.add(focus.text);
    }
    assert.ok(visited.has("Cancel") && [...visited].some((t) => t.startsWith("Switch 2")), [...visited].join(" | "));

    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector('[role="dialog"][aria-modal="true"]'), LONG);
    assert.deepEqual(await asked, { ok: false, error: "User cancelled device chooser" });
    assert.ok(await page.$("section.sheet"), "the sheet stays open");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("section.sheet"));
  });
});

/** Boxes of the connected screen's parts, in page pixels. */
function layout(page) {
  return page.evaluate(() => {
    const box = (sel) => {
      const r = document.querySelector(sel)?.getBoundingClientRect();
      return r && { sel, left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width };
    };
    const parts = ["[data-device-bar]", ".ctl-upper", ".countdown-line", ".fire-control", ".hold-slot", ".bottom-nav"];
    return {
      width: innerWidth,
      height: innerHeight,
      scrollWidth: document.documentElement.scrollWidth,
      fire: box(".fire-stop, .fire-btn").width,
      parts: parts.map(box).filter((b) => b && b.width > 0),
    };
  });
}

function assertNothingOverlaps({ parts, width, scrollWidth }, shape) {
  assert.ok(scrollWidth <= width, `${shape}: the page is wider than the window`);
  for (const p of parts) assert.ok(p.left >= 0 && p.right <= width, `${shape}: ${p.sel} is cut off`);
  for (let i = 0; i < parts.length; i++)
    for (let j = i + 1; j < parts.length; j++) {
      const [a, b] = [parts[i], parts[j]];
      const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.ok(apart, `${shape}: ${a.sel} overlaps ${b.sel}`);
    }
}

test("while heating, the parts of the control screen neither overlap nor get cut off in either window shape, and the fire button keeps its size", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await clickWhenReady(page, ".fire-btn");
    await page.waitForSelector(".countdown-line:not(:empty)", LONG);
    const shapes = [
      [460, 900, 156], // at most 600 px wide
      [900, 560, Math.round(0.34 * 560)], // wide landscape: a third of the smaller side
    ];
    const id = await mainWindowId();
    for (const [w, h, fire] of shapes) {
      await run("xdotool", ["windowsize", id, String(w), String(h)]);
      await page.waitForFunction((ww, hh) => innerWidth === ww && innerHeight === hh, LONG, w, h);
      const seen = await layout(page);
      assertNothingOverlaps(seen, `${w}x${h}`);
      assert.ok(Math.abs(seen.fire - fire) <= 1, `${w}x${h}: fire button ${seen.fire} px, not ${fire}`);
    }
  });
});
