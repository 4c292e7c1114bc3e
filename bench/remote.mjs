// The cloud remote against the backend stand-in on this machine:
//   command to frame: from POST /v1/command at the "rig-api" function to the frame written to the
//                     simulated rig, with the row-change subscription, and with only the poll
//                     (the application reaches the backend through a proxy that refuses
//                     WebSocket upgrades, so its subscription never joins);
//   idle CPU:         the application's process tree, rig connected and idle, Social on, with
//                     both automation sides off and then both on (the difference is the cost of
//                     the sides), then with the sleeping cat hidden (the share of its frames);
//                     the benchmark lets go of the page's debugger while it measures, as the
//                     application runs for its users.
// Frames are read through the simulator's page command every 5 ms, so a figure carries up to
// about one read of delay.
// Run under an X display: xvfb-run -a node bench/remote.mjs [commands]
import { readFileSync, rmSync, writeFileSync, mkdtempSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { attachToApp, connectThroughChooser, invoke, simRig, waitFor } from "../tests/e2e/harness.mjs";
import { startStandIn } from "../tests/e2e/standin.mjs";
import { launchKnownApp, positional, scaled } from "./knownState.mjs";
import { treeCpuPercent } from "./processTree.mjs";
import { summary } from "./report.mjs";

const commands = Number(positional()[0] ?? scaled(40, 3));
const cpuWindowMs = scaled(30000, 1000);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Forwards plain HTTP to the stand-in and refuses every WebSocket upgrade. */
async function startProxyWithoutRealtime(target) {
  const to = new URL(target);
  const server = http.createServer((req, res) => {
    const upstream = http.request(
      { host: to.hostname, port: to.port, path: req.url, method: req.method, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    upstream.on("error", () => res.destroy());
    req.pipe(upstream);
  });
  server.on("upgrade", (_req, socket) => socket.destroy());
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, stop: () => new Promise((r) => server.close(r)) };
}

function settingsThrough(standIn, url) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vorpin-remote-bench-"));
  const file = path.join(dir, "settings.json");
  const settings = JSON.parse(readFileSync(standIn.settingsFile, "utf8"));
  writeFileSync(file, JSON.stringify({ ...settings, url }));
  return { env: { VORPIN_BACKEND_SETTINGS: file }, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

async function turnOnSocial(page) {
  await page.click("button[data-nav='social']");
  await (await page.waitForSelector("::-p-aria([name='Turn on Social'][role='button'])", { timeout: 30000 })).click();
  await (await page.waitForSelector("::-p-aria([name=\"I've saved it\"][role='button'])", { timeout: 30000 })).click();
  await page.waitForSelector(".social-tabs [role=tab][aria-selected=true]", { timeout: 30000 });
  // Leaving the view makes the application read Social's state again.
  await page.$eval("button[aria-label='Back to controller']", (b) => b.click());
  await page.waitForFunction(() => !document.querySelector(".social-view"));
}

async function makeSettingsKey(page) {
  await invoke(page, "remote_key_name", { text: "Bench" });
  await invoke(page, "remote_make_key");
  return waitFor(async () => (await invoke(page, "remote_view_state")).value.newKey?.key, "the new key");
}

/** Milliseconds from the POST to the rig's next frame, for each of `count` commands. */
async function commandToFrame(page, api, key, count) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const before = (await simRig(page)).frames.length;
    const start = performance.now();
    const answer = fetch(`${api}/v1/command`, {
      method: "POST",
      headers: { authorization: `Bearer ${key}`, "content-type": "application/json" },
      body: JSON.stringify({ action: "set_brightness", args: { value: 10 + (i % 80) } }),
    }).then((r) => r.json());
    for (;;) {
      if ((await simRig(page)).frames.length > before) break;
      await pause(5);
    }
    times.push(performance.now() - start);
    const outcome = await answer;
    if (!outcome.ok) throw new Error(`command refused: ${JSON.stringify(outcome)}`);
    await pause(300);
  }
  return times;
}

/** The tree's share of a core with no debugger attached; app.browser and app.page are new afterwards. */
async function idleCpuAlone(app) {
  await app.browser.disconnect();
  await pause(2000);
  const percent = await treeCpuPercent(app.proc.pid, cpuWindowMs);
  ({ browser: app.browser, page: app.page } = await attachToApp(app.port));
  return percent;
}

async function measure(standIn, name, backendUrl, cpu) {
  const settings = settingsThrough(standIn, backendUrl);
  const app = await launchKnownApp({
    env: settings.env,
    keyring: true,
    store: { switch2_remote_ack: "1", switch2_remote_enabled: "1" },
  });
  try {
    await connectThroughChooser(app.page);
    await turnOnSocial(app.page);
    const key = await makeSettingsKey(app.page);
    const api = `${standIn.url}/functions/v1/rig-api`;
    await waitFor(async () => {
      const r = await fetch(`${api}/v1/state`, { headers: { authorization: `Bearer ${key}` } });
      return r.status === 200;
    }, "the cloud side to publish");
    await pause(3000); // the subscription joins
    summary(`command -> frame, ${name}`, await commandToFrame(app.page, api, key, commands), 40);
    if (cpu) {
      await invoke(app.page, "automation_set_remote_enabled", { enabled: false });
      const off = await idleCpuAlone(app);
      await invoke(app.page, "automation_set_remote_enabled", { enabled: true });
      await invoke(app.page, "automation_set_local_enabled", { enabled: true });
      await pause(1000);
      const on = await idleCpuAlone(app);
      // The share of the sleeping cat: a frame every 900 ms, each a whole software-composited
      // frame of the window on a machine without a GPU.
      await app.page.evaluate(() => (document.querySelector(".walking-cat").style.visibility = "hidden"));
      const still = await idleCpuAlone(app);
      console.log(
        `idle CPU, rig connected      sides off ${off.toFixed(2)} %   both sides on ${on.toFixed(2)} % of a core   difference ${(on - off).toFixed(2)} %`,
      );
      console.log(`idle CPU, both sides on, the cat's frames left out ${still.toFixed(2)} % of a core`);
    }
  } finally {
    await app.browser.disconnect().catch(() => {});
    await app.stop();
    settings.remove();
  }
}

const standIn = await startStandIn();
try {
  await measure(standIn, "subscription", standIn.url, true);
  const proxy = await startProxyWithoutRealtime(standIn.url);
  try {
    await measure(standIn, "poll only", proxy.url, false);
  } finally {
    await proxy.stop();
  }
} finally {
  await standIn.stop();
}
