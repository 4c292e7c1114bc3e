// What the seasonal decorations cost: CPU of the whole process tree (and the X server it draws
// on), idle on the connect screen and while the simulated rig heats, for each season and with
// none. The first 15 s after start (with the first bat) are reported on their own line; idle is
// measured after that, with the snow still falling (it never stops). With --shots DIR it also saves a
// screenshot of each season in a tall and a wide window.
// Run under an X display: xvfb-run -a -s "-screen 0 1280x1024x24" node bench/seasonal.mjs [--shots DIR] [--smoke]
import { mkdirSync } from "node:fs";
import path from "node:path";
import { connectThroughChooser, mainWindowId, run, simRig, waitFor } from "../tests/e2e/harness.mjs";
import { launchKnownApp, scaled } from "./knownState.mjs";
import { cpuWithXServer } from "./processTree.mjs";

const windowMs = scaled(15000, 1000);
const settleMs = scaled(3000, 0); // the page's first paint is not what we measure
const restMs = scaled(32000, 0); // from start: past the first bat and the start-up work
const shotsAt = process.argv.includes("--shots") ? process.argv[process.argv.indexOf("--shots") + 1] : null;
const SHAPES = [
  ["tall", 460, 900],
  ["wide", 1100, 700],
];
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function line(name, { tree, xServer, total }) {
  const pct = (v) => `${v.toFixed(1).padStart(5)} %`;
  console.log(`${name.padEnd(30)} tree ${pct(tree)}  X server ${pct(xServer)}  total ${pct(total)}`);
}

async function screenshots(app, season) {
  mkdirSync(shotsAt, { recursive: true });
  const id = await mainWindowId();
  for (const [shape, w, h] of SHAPES) {
    await run("xdotool", ["windowsize", id, String(w), String(h)]);
    await app.page.waitForFunction((width) => window.innerWidth === width, { timeout: 10000 }, w);
    await pause(800); // let the snow and lights spread over the new size before the picture
    await app.page.screenshot({ path: path.join(shotsAt, `${season}-${shape}.png`) });
  }
  await run("xdotool", ["windowsize", id, "460", "900"]);
}

async function measure(season) {
  const app = await launchKnownApp({ season });
  try {
    await app.page.waitForSelector(".walking-cat", { timeout: 30000 });
    const shown = Date.now();
    await pause(settleMs);
    line(`${season}, first 15 s after start:`, await cpuWithXServer(app.proc.pid, windowMs));
    await pause(Math.max(0, shown + restMs - Date.now()));
    line(`${season}, connect screen idle:`, await cpuWithXServer(app.proc.pid, windowMs));
    await connectThroughChooser(app.page);
    await (await app.page.waitForSelector(".fire-btn", { timeout: 30000 })).click();
    await waitFor(async () => (await simRig(app.page)).heating, "the rig heating");
    line(`${season}, heating:`, await cpuWithXServer(app.proc.pid, windowMs));
    if (shotsAt) await screenshots(app, season);
  } finally {
    await app.stop();
  }
}

for (const season of ["none", "halloween", "christmas"]) await measure(season);
