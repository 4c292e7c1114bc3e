import assert from "node:assert/strict";
import { test } from "node:test";
import { connectThroughChooser, invoke, simRig, waitFor, withApp } from "./harness.mjs";

// The custom curve editor with a real mouse through the app's web engine, against the simulated
// Switch 2: dragging (edge growth, locked shift and stretch), double-click insertion, typed
// Celsius, the rate warning, "Apply to device" down to the rig's curve frames, and a profile
// change discarding unapplied edits.

const LONG = { timeout: 30000 };
const W = 320;
const H = 168;

async function click(page, name) {
  await (await page.waitForSelector(`::-p-aria(${name}[role="button"])`, LONG)).click();
}

/** Presses profile button n with a DOM click (a selected row may still be scrolling smoothly). */
const pickProfile = (page, n) => page.$$eval(".profile-btn", (buttons, i) => buttons[i - 1].click(), n);

const editor = async (page) => (await invoke(page, "curve_editor_state")).value;
const times = (s) => s.points.map((p) => p.timeSecs);
const temps = (s) => s.points.map((p) => p.tempF);

/** Where chart units (x, y) are on the screen, after bringing the chart into view. */
async function chartToClient(page, x, y) {
  return page.evaluate(
    (cx, cy, w, h) => {
      const svg = document.querySelector(".dcg-canvas");
      svg.scrollIntoView({ block: "center" });
      const box = svg.getBoundingClientRect();
      return { x: box.left + (cx / w) * box.width, y: box.top + (cy / h) * box.height, box: box.toJSON() };
    },
    x,
    y,
    W,
    H,
  );
}

/** The screen position of point `index` as drawn. */
async function nodeAt(page, index) {
  const { cx, cy } = await page.evaluate((i) => {
    const node = document.querySelectorAll(".dcg-node")[i];
    return { cx: Number(node.getAttribute("cx")), cy: Number(node.getAttribute("cy")) };
  }, index);
  return chartToClient(page, cx, cy);
}

/** Drags point `index` by (dx, dy) screen pixels and waits until the editor took the last move. */
async function drag(page, index, dx, dy) {
  const from = await nodeAt(page, index);
  const before = (await editor(page)).revision;
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 12 });
  await page.mouse.up();
  await waitFor(async () => (await editor(page)).revision > before, "the drag reaching the editor");
  // The last move may still be in flight when the button goes up.
  let settled = await editor(page);
  await waitFor(async () => {
    const now = await editor(page);
    const same = now.revision === settled.revision;
    settled = now;
    return same;
  }, "the drag settling");
  return settled;
}

const plotMax = (page) =>
  page.evaluate(() => Number(/Plot max: (\d+)s/.exec(document.querySelector(".dcg-span")?.textContent ?? "")?.[1]));

/** The rig's curve frames for a profile, built here from the points (0xBA points 1-3, 0xBB 4-6). */
function curveFrames(profile, points) {
  const half = (opcode, from) => {
    const bytes = [opcode, 19, profile];
    for (let i = from; i < from + 3; i++) {
      const p = points[i];
      if (!p) {
        bytes.push(0, 0, 0, 0, 0);
        continue;
      }
      const c = Math.floor(((p.tempF - 32) * 5) / 9);
      bytes.push(p.tempF >> 8, p.tempF & 0xff, c >> 8, c & 0xff, p.timeSecs);
    }
    bytes.push(opcode);
    return Buffer.from(bytes).toString("hex");
  };
  return [half(0xba, 0), half(0xbb, 3)];
}

test("the curve editor drags, locks, inserts and applies exactly what it shows", async () => {
  await withApp({}, async ({ page }) => {
    await connectThroughChooser(page);
    await click(page, "Custom");
    await click(page, "Custom curve");
    await page.waitForSelector(".dcg-canvas", LONG);
    let s = await editor(page);
    assert.deepEqual(s.points, [
      { tempF: 400, timeSecs: 0 },
      { tempF: 450, timeSecs: 15 },
    ]);
    assert.equal(await plotMax(page), 15);

    // The last point held at the right edge: the span grows, then settles on the point's time.
    const last = await nodeAt(page, 1);
    await page.mouse.move(last.x, last.y);
    await page.mouse.down();
    await page.mouse.move(last.box.right - 1, last.y, { steps: 8 });
    await page.waitForFunction(
      () => Number(/Plot max: (\d+)s/.exec(document.querySelector(".dcg-span").textContent)[1]) >= 19,
      LONG,
    );
    await page.mouse.up();
    await waitFor(async () => {
      const now = await editor(page);
      return (await plotMax(page)) === now.points[1].timeSecs && now.settledSpan === now.points[1].timeSecs;
    }, "the span settling on the last point");
    s = await editor(page);
    assert.ok(s.points[1].timeSecs >= 19, `the last point followed the edge (${s.points[1].timeSecs} s)`);

    // Locked: a middle point moves the whole curve up, all times kept.
    await click(page, "+ Add point");
    await click(page, "Lock curve shape");
    s = await editor(page);
    assert.equal(s.points.length, 3);
    assert.ok(s.locked);
    const shifted = await drag(page, 1, 0, -30);
    assert.deepEqual(times(shifted), times(s));
    const delta = shifted.points[1].tempF - s.points[1].tempF;
    assert.ok(delta > 0, "the curve moved up");
    assert.deepEqual(temps(shifted), temps(s).map((t) => t + delta));

    // Locked: the last point pulled sideways stretches the curve.
    const stretched = await drag(page, 2, -60, 2);
    assert.deepEqual(temps(stretched), temps(shifted));
    assert.equal(stretched.points[0].timeSecs, 0);
    assert.ok(stretched.points[2].timeSecs < shifted.points[2].timeSecs, "shorter");
    assert.ok(stretched.points[1].timeSecs < shifted.points[1].timeSecs, "scaled, not moved alone");
    await click(page, "Curve shape locked: tap to unlock");

    // Double-click: an empty spot high up near the start inserts a point (too steep); a point does not.
    const span = (await editor(page)).settledSpan;
    const spot = await chartToClient(page, 10 + (2 / span) * 300, 14);
    await page.mouse.click(spot.x, spot.y, { clickCount: 2 });
    await waitFor(async () => (await editor(page)).points.length === 4, "a point inserted");
    const onPoint = await nodeAt(page, 2);
    await page.mouse.click(onPoint.x, onPoint.y, { clickCount: 2 });
    s = await editor(page);
    assert.equal(s.points.length, 4, "a double click on a point inserts nothing");
    assert.ok(s.points[1].timeSecs <= 4 && s.points[1].tempF >= 630, `inserted near (644 °F, 2 s): ${JSON.stringify(s.points[1])}`);

    // The inserted point rises too fast: warning text, Apply disabled; removing it clears both.
    await page.waitForSelector(".dcr-violation-msg", LONG);
    assert.equal(
      await page.$eval(".dcr-violation-msg", (e) => e.textContent),
      "Transition too fast — the device can only heat 10°F/s and cool 3°F/s.",
    );
    assert.equal(await page.$eval(".dcr-apply-btn", (b) => b.disabled), true);
    // It rises too fast from the first point and falls too fast to the next: three rows flagged.
    assert.equal(await page.$$eval(".dcg-item-warn", (rows) => rows.length), 3);
    await page.$eval(".dcg-item:nth-child(2) .dcg-item-remove", (b) => b.click());
    await page.waitForFunction(() => !document.querySelector(".dcr-violation-msg"), LONG);

    // 343.5 °C typed for the last point is 650 °F, which its neighbour allows.
    await page.$eval(".dcg-item:nth-child(3) .dcg-item-main", (b) => b.click());
    // A DOM click: the selected row may still be scrolling smoothly into view.
    await page.$eval('.unit-toggle button[aria-pressed="false"]', (b) => b.click());
    await page.waitForFunction(
      () => document.querySelector(".dcg-item-sel .dcg-field span")?.textContent === "Temp (°C)",
      LONG,
    );
    const field = await page.waitForSelector(".dcg-item-sel .dcg-edit input", LONG);
    await field.click();
    await page.waitForFunction(() => {
      const input = document.activeElement;
      return input?.tagName === "INPUT" && input.selectionStart === 0 && input.selectionEnd === input.value.length;
    }, LONG);
    await page.keyboard.type("343.5");
    await page.keyboard.press("Enter");
    await waitFor(async () => (await editor(page)).points[2].tempF === 650, "650 °F from 343.5 °C");
    await page.waitForFunction(
      () => document.querySelector(".dcg-item:nth-child(3) .dcg-item-label").textContent.startsWith("343.5°C @ "),
      LONG,
    );
    await page.$eval('.unit-toggle button[aria-pressed="false"]', (b) => b.click());

    // Apply: the rig receives exactly the editor's curve for the active profile.
    s = await editor(page);
    assert.equal(await page.$eval(".dcr-apply-btn", (b) => b.disabled), false);
    const framesBefore = (await simRig(page)).frames.length;
    await click(page, "Apply to device");
    const expected = curveFrames((await invoke(page, "rig_get_state")).value.profile, s.points);
    await waitFor(async () => {
      const sent = (await simRig(page)).frames.slice(framesBefore);
      return expected.every((f) => sent.includes(f));
    }, `the curve frames ${expected.join(" ")}`);

    // An unapplied edit is dropped when the active profile changes.
    await click(page, "+ Add point");
    assert.equal((await editor(page)).points.length, 4);
    await pickProfile(page, 5);
    await waitFor(async () => (await editor(page)).points.length === 5, "profile 5's own curve");
    assert.deepEqual(temps(await editor(page)), [450, 490, 520, 540, 520]);
    await pickProfile(page, 1);
    await waitFor(
      async () => JSON.stringify((await editor(page)).points) === JSON.stringify(s.points),
      "profile 1's applied curve, without the unapplied point",
    );
  });
});
