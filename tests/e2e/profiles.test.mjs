import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { test } from "node:test";
import { freshDataDir, invoke, withApp } from "./harness.mjs";

test("profile commands answer through the real bridge; hold durations persist across a restart", async () => {
  const dataDir = freshDataDir();
  try {
    await checkAcrossRestart(dataDir);
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

async function checkAcrossRestart(dataDir) {
  writeFileSync(`${dataDir}/store.json`, JSON.stringify({ switch2_hold_duration: "10" }));
  await withApp({ dataDir }, async ({ page }) => {
    assert.deepEqual(await invoke(page, "profile_hold_durations"), {
      ok: true,
      value: { 1: 15, 2: 15, 3: 15, 4: 15, 5: 15 },
    });
    assert.equal((await invoke(page, "profile_update_hold_duration", { profile: 2, seconds: 60 })).ok, true);
    assert.deepEqual(await invoke(page, "share_decode", { code: "AAALRbQAAAAAAAAAAksAZA8" }), {
      ok: true,
      value: [{ slot: 2, temperature: 480, holdTime: 45, modeIdx: 5, customCurve: [{ tempF: 400, timeSecs: 0 }, { tempF: 450, timeSecs: 15 }] }],
    });
    assert.deepEqual(await invoke(page, "share_decode", { code: "ZB4A" }), { ok: false, error: "Invalid code" });
    assert.deepEqual(await invoke(page, "curve_add_point", { points: [{ tempF: 400 }] }), {
      ok: false,
      error: 'curve_add_point: argument "points" must be a list of points {tempF, timeSecs} with numbers (the one at index 0 is not)',
    });
  });
  const stored = JSON.parse(readFileSync(`${dataDir}/store.json`, "utf8"));
  assert.deepEqual(JSON.parse(stored.switch2_hold_durations), { 1: 15, 2: 60, 3: 15, 4: 15, 5: 15 });
  await withApp({ dataDir }, async ({ page }) => {
    assert.deepEqual((await invoke(page, "profile_hold_durations")).value, { 1: 15, 2: 60, 3: 15, 4: 15, 5: 15 });
  });
}
