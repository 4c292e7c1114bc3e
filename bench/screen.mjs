// Latency through the whole application on the real clock, with the Switch 2 of the simulated
// adapter, or with --bluez of the BlueZ double through the real QtBluetooth path:
//   connect to status: a click on the chooser's row -> the next frame after the first status report;
//   report to screen: the rig sends a status report with a new temperature -> the page shows it
//                     (DOM updated, and the next animation frame after that);
//   click to frame:   a click on Fire (or Stop) -> the 0xB9 arrives in the simulated rig,
//                     for clicks 150 ms apart and 1200 ms apart;
//   CPU:              the whole process tree and the X server it draws on, connected and idle,
//                     then while heating (the screen follows the warming rig and its countdown).
// Both ends are stamped with the wall clock (the rig in C++, the page with
// performance.timeOrigin + now()), so the figures include every hop in between.
// Run under an X display: xvfb-run -a node bench/screen.mjs [--bluez] [reports] [clicks] [connects] [--smoke]
//                    or, for the CPU figures alone: xvfb-run -a node bench/screen.mjs --cpu
import { connectThroughChooser, invoke, pickFirstRow, waitFor } from "../tests/e2e/harness.mjs";
import { radios } from "../tests/e2e/radios.mjs";
import { launchKnownApp, positional, scaled } from "./knownState.mjs";
import { cpuWithXServer } from "./processTree.mjs";
import { cpuLine, summary } from "./report.mjs";

const cpuOnly = process.argv.includes("--cpu");
const counts = positional();
const reports = Number(counts[0] ?? scaled(300, 5));
const clicks = Number(counts[1] ?? scaled(100, 4));
const connects = Number(counts[2] ?? scaled(15, 2));
const radio = radios[process.argv.includes("--bluez") ? 1 : 0];
const cpuWindowMs = scaled(10000, 1000);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Page side: when each temperature first appeared, and the frame after it.
function watchTemperature(page) {
  return page.evaluate(() => {
    const shown = (window.__shownAt = {});
    const now = () => performance.timeOrigin + performance.now();
    const value = document.querySelector(".temperature");
    new MutationObserver(() => {
      const t = value.querySelector(".temperature-value")?.textContent;
      if (t === undefined || shown[t]) return;
      const seen = (shown[t] = { dom: now(), frame: null });
      requestAnimationFrame(() => (seen.frame = now()));
    }).observe(value, { subtree: true, childList: true, characterData: true });
    window.__clickAt = [];
    document.addEventListener("click", (e) => window.__clickAt.push(performance.timeOrigin + e.timeStamp), true);
  });
}

async function connectToStatus(page, rig) {
  await page.evaluate(() => {
    window.__statusAt = null;
    window.vorpinHost.on("rig:state", (s) => {
      if (window.__statusAt !== null || !(s.a9ReceivedCount >= 1)) return;
      window.__statusAt = 0;
      requestAnimationFrame(() => (window.__statusAt = performance.timeOrigin + performance.now()));
    });
  });
  const samples = [];
  for (let i = 0; i < connects; i++) {
    if (i > 0) {
      await (await page.waitForSelector('::-p-aria(Disconnect[role="button"])', { timeout: 30000 })).click();
      await waitFor(async () => !(await rig()).connected, "the link to end");
    }
    await (await page.waitForSelector('::-p-aria(Switch 2[role="button"])', { timeout: 30000 })).click();
    await page.waitForSelector(".ble-picker-row", { timeout: 30000 });
    await page.evaluate(() => {
      window.__statusAt = null;
      const row = document.querySelector(".ble-picker-row");
      row.addEventListener("click", (e) => (window.__rowClickAt = performance.timeOrigin + e.timeStamp), { once: true });
    });
    await pickFirstRow(page);
    const shown = await waitFor(() => page.evaluate(() => window.__statusAt), "the first status on screen");
    samples.push(shown - (await page.evaluate(() => window.__rowClickAt)));
  }
  await page.waitForSelector(".fire-btn", { timeout: 30000 });
  await page.waitForFunction(() => !document.querySelector('[aria-label="Loading profiles"]'), { timeout: 30000 });
  summary("connect -> first status shown", samples);
}

async function reportToScreen(page, r) {
  const dom = [];
  const frame = [];
  for (let i = 0; i < reports; i++) {
    const temperature = 300 + i; // always above anything shown before (the idle rig only cools)
    const sentAtUs = await r.sendStatus(r.switch2.id, temperature);
    const seen = await waitFor(
      () => page.evaluate((t) => window.__shownAt[t]?.frame && window.__shownAt[t], String(temperature)),
      `${temperature} on screen`,
    );
    const sentAt = sentAtUs / 1000;
    dom.push(seen.dom - sentAt);
    frame.push(seen.frame - sentAt);
    await pause(20 + (i % 7) * 5);
  }
  summary("report -> screen (DOM)", dom);
  summary("report -> screen (next frame)", frame);
}

async function b9Arrivals(r) {
  const rig = await r.rig(r.switch2.id);
  return rig.frames.flatMap((f, i) => (f.startsWith("b9") ? [rig.frameArrivalsUs[i] / 1000] : []));
}

async function clickToFrame(page, r, pauseMs) {
  const samples = [];
  for (let i = 0; i < clicks; i++) {
    const button = i % 2 === 0 ? ".fire-btn" : ".fire-stop";
    const handle = await page.waitForSelector(button, { timeout: 30000 });
    const before = (await b9Arrivals(r)).length;
    const clicked = await page.evaluate(() => window.__clickAt.length);
    await handle.click();
    const arrivals = await waitFor(async () => {
      const all = await b9Arrivals(r);
      return all.length > before && all;
    }, "the 0xB9");
    const clickAt = await page.evaluate((n) => window.__clickAt[n], clicked);
    samples.push(arrivals[before] - clickAt);
    if (process.env.BENCH_VERBOSE) console.log(button, (arrivals[before] - clickAt).toFixed(2));
    await pause(pauseMs);
  }
  summary(`click -> 0xB9, clicks ${pauseMs} ms apart`, samples);
}

async function cpuUse(page, pid) {
  if (await page.$(".fire-stop")) await page.click(".fire-stop");
  await page.waitForSelector(".fire-btn");
  await waitFor(async () => !(await invoke(page, "rig_get_state")).value.heating, "the session to end");
  cpuLine("connected, idle:", await cpuWithXServer(pid, cpuWindowMs));
  await (await page.waitForSelector(".fire-btn")).click();
  // Measured once the countdown shows: the screen then redraws as it does for the whole session.
  await page.waitForSelector(".countdown-line:not(:empty)", { timeout: 30000 });
  cpuLine("heating:", await cpuWithXServer(pid, cpuWindowMs));
  await page.click(".fire-stop");
}

const r = await radio.open();
const app = await launchKnownApp(r.appOptions).catch(async (error) => {
  await r.stop();
  throw error;
});
try {
  const { page } = app;
  r.attach(page);
  console.log(`radio: ${r.name}`);
  if (cpuOnly) {
    await connectThroughChooser(page);
  } else {
    await connectToStatus(page, () => r.rig(r.switch2.id));
    await watchTemperature(page);
    const skew = await page.evaluate(() => performance.timeOrigin + performance.now() - Date.now());
    console.log(`page clock vs Date.now(): ${skew.toFixed(2)} ms`);
    await reportToScreen(page, r);
    // Quick clicks land while the screen still redraws for the previous one; calm ones do not.
    await clickToFrame(page, r, 150);
    await clickToFrame(page, r, 1200);
  }
  await cpuUse(page, app.proc.pid);
} finally {
  await app.stop();
  await r.stop();
}
