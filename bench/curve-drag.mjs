// The curve editor under a real mouse, on the real clock, with the simulated Switch 2:
//   move to path:  a pointer move on the chart -> the first animation frame after the curve
//                  state for that position (or a newer one) reached the page; each move is
//                  stamped by the page (event.timeStamp) and each drag request is tagged with the
//                  newest move when it was sent, so moves dropped while a request was in flight
//                  count until a newer position is drawn. Printed with its parts and its floor
//                  (a move to the next animation frame, with nothing asked);
//   frames:        the longest gap between animation frames during a 10 s drag that ends held
//                  at the right edge (the span growing);
//   CPU:           the process tree and the X server with the editor open and idle, then
//                  collapsed.
//   mouse:         the X server's pointer driven by xdotool (default, the way a person's mouse
//                  comes in), or "devtools" for the web engine's debugging protocol.
// Run under an X display: xvfb-run -a node bench/curve-drag.mjs [seconds] [x11|devtools] [--smoke]
import { spawn } from "node:child_process";
import { connectThroughChooser, invoke, mainWindowId, run } from "../tests/e2e/harness.mjs";
import { launchKnownApp, positional, scaled } from "./knownState.mjs";
import { cpuWithXServer } from "./processTree.mjs";
import { cpuLine, summary } from "./report.mjs";

const dragSeconds = Number(positional()[0] ?? scaled(10, 1));
const mouse = positional()[1] ?? "x11";
const cpuWindowMs = scaled(10000, 1000);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Page side: pointer moves, drag requests with the newest move they carry, the frame after each
// answer, every animation frame, and for each move the next animation frame (the floor: what
// any drawing of that move, local or not, waits for on this display).
function instrument(page) {
  return page.evaluate(() => {
    const b = (window.__bench = { moves: [], floor: [], requests: [], frames: [] });
    // The page takes raw moves where the engine has them; the moves stamped are the ones it takes.
    const moveEvent = "onpointerrawupdate" in window ? "pointerrawupdate" : "pointermove";
    document.addEventListener(
      moveEvent,
      (e) => {
        b.moves.push(e.timeStamp);
        requestAnimationFrame(() => b.floor.push(performance.now() - e.timeStamp));
      },
      true,
    );
    const real = window.vorpinHost;
    let inFlight = null;
    // A drag's new state is rendered in a microtask, before any animation frame; the frame
    // after its arrival is the first that shows it.
    const arrived = (request) => {
      if (!request || request.back !== null) return;
      request.back = performance.now();
      requestAnimationFrame(() => (request.frame = performance.now()));
    };
    // The state event of a drag comes before its answer, and the page draws from it.
    real.on("curve:editor", () => arrived(inFlight));
    window.vorpinHost = Object.freeze({
      on: real.on,
      invoke(name, args) {
        if (name !== "curve_editor_drag") return real.invoke(name, args);
        const request = { lastMove: b.moves.length - 1, sent: performance.now(), back: null, frame: null };
        b.requests.push(request);
        inFlight = request;
        return real.invoke(name, args).then((value) => {
          arrived(request);
          inFlight = null;
          return value;
        });
      },
    });
    const frame = (t) => {
      b.frames.push(t);
      if (!b.stopFrames) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

async function chartBox(page) {
  return page.evaluate(() => {
    const svg = document.querySelector(".dcg-canvas");
    svg.scrollIntoView({ block: "center" });
    return svg.getBoundingClientRect().toJSON();
  });
}

async function lastNode(page, box) {
  return page.evaluate((bx) => {
    const nodes = document.querySelectorAll(".dcg-node");
    const n = nodes[nodes.length - 1];
    return { x: bx.left + (Number(n.getAttribute("cx")) / 320) * bx.width, y: bx.top + (Number(n.getAttribute("cy")) / 168) * bx.height };
  }, box);
}

// The path of one 60 Hz hand: sweeps the last point around the plot for half the time, then
// holds it at the right edge with a tremble. Positions in the page's client coordinates.
function handAt(box, elapsedMs, step, seconds) {
  const phase = elapsedMs / 1000;
  const x =
    elapsedMs < (seconds * 1000) / 2
      ? box.left + box.width * (0.55 + 0.3 * Math.sin(phase * 2.1))
      : box.right - 1 - (step % 2);
  return { x, y: box.top + box.height * (0.45 + 0.25 * Math.sin(phase * 3.3)) };
}

// Through the web engine's debugging protocol: each move waits for the engine's answer.
async function dragWithDevTools(page, box, seconds) {
  const start = await lastNode(page, box);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  const began = Date.now();
  for (let i = 0; Date.now() - began < seconds * 1000; i++) {
    const at = handAt(box, Date.now() - began, i, seconds);
    await page.mouse.move(at.x, at.y);
    await pause(16);
  }
  await page.mouse.up();
}

// Through the X server's own pointer (XTEST, one xdotool script): the path a person's mouse
// takes, from the X server through Qt into the web engine, at a steady 60 Hz.
async function dragWithX11(page, box, seconds) {
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", await mainWindowId()]);
  const window = Object.fromEntries(stdout.trim().split("\n").map((line) => line.split("=")));
  const screen = (at) => `${Math.round(Number(window.X) + at.x)} ${Math.round(Number(window.Y) + at.y)}`;
  const lines = [`mousemove ${screen(await lastNode(page, box))}`, "mousedown 1"];
  const stepMs = 1000 / 60;
  for (let i = 0; i * stepMs < seconds * 1000; i++)
    lines.push(`mousemove ${screen(handAt(box, i * stepMs, i, seconds))}`, `sleep ${(stepMs / 1000).toFixed(4)}`);
  lines.push("mouseup 1");
  await new Promise((resolve, reject) => {
    const xdotool = spawn("xdotool", ["-"], { stdio: ["pipe", "ignore", "inherit"] });
    xdotool.on("error", reject);
    xdotool.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool exited with ${code}`))));
    xdotool.stdin.end(lines.join("\n") + "\n");
  });
}

const app = await launchKnownApp();
try {
  const { page, proc } = app;
  await connectThroughChooser(page);
  await page.$$eval(".mode-btn", (buttons) => buttons.find((b) => b.textContent.trim() === "Custom").click());
  await (await page.waitForSelector(".device-curve-toggle", { timeout: 30000 })).click();
  await page.waitForSelector(".dcg-canvas", { timeout: 30000 });
  await pause(500); // the panel's own smooth scroll
  const box = await chartBox(page);
  await instrument(page);
  await (mouse === "devtools" ? dragWithDevTools : dragWithX11)(page, box, dragSeconds);
  await pause(500);
  const b = await page.evaluate(() => {
    window.__bench.stopFrames = true;
    return window.__bench;
  });

  const latencies = [];
  let previous = -1;
  for (const r of b.requests) {
    if (r.frame === null) continue;
    for (let m = previous + 1; m <= r.lastMove; m++) latencies.push(r.frame - b.moves[m]);
    previous = Math.max(previous, r.lastMove);
  }
  const gaps = b.frames.slice(1).map((t, i) => t - b.frames[i]);
  const state = (await invoke(page, "curve_editor_state")).value;
  console.log(
    `drag of ${dragSeconds} s (${mouse} mouse): ${b.moves.length} pointer moves, ${b.requests.length} drag requests, span grew to ${state.settledSpan} s`,
  );
  const answered = b.requests.filter((r) => r.frame !== null);
  summary("move to path on screen:", latencies, 24);
  summary("  floor, move to next frame:", b.floor, 24);
  summary("  move to request sent:", answered.filter((r) => r.lastMove >= 0).map((r) => r.sent - b.moves[r.lastMove]), 24);
  summary("  request to new state:", answered.map((r) => r.back - r.sent), 24);
  summary("  new state to frame:", answered.map((r) => r.frame - r.back), 24);
  summary("animation frame gap:", gaps, 24);

  cpuLine("editor open, idle:", await cpuWithXServer(proc.pid, cpuWindowMs), 20);
  await page.click(".device-curve-toggle");
  await page.waitForSelector(".device-curve-collapsed", { timeout: 30000 });
  cpuLine("editor collapsed:", await cpuWithXServer(proc.pid, cpuWindowMs), 20);
} finally {
  await app.stop();
}
