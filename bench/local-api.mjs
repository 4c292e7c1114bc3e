// The local control API of the real application with the simulated Switch 2 linked, all over
// loopback:
//   round trip: POST /command set_brightness (HTTP in, executor, frame written, answer out);
//   reads:      GET /state from 50 keep-alive connections for 10 s (autocannon), compared in the
//               same run with nginx serving the same JSON as a static file;
//   soak:       100 000 mixed requests (reads, bad tokens, malformed JSON, oversized bodies,
//               wrong methods and paths, preflights, some real commands), with the app's
//               resident memory before and after, and whether it is still alive.
// Run under an X display: xvfb-run -a node bench/local-api.mjs [soakRequests] [--smoke]
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { freePort, launchApp, waitFor } from "../tests/e2e/harness.mjs";
import { knownDataDir, positional, scaled, smoke } from "./knownState.mjs";

const require = createRequire(new URL("./local-api/", import.meta.url));
const autocannon = require("autocannon");

const soakRequests = Number(positional()[0] ?? scaled(100000, 300));
const cannonSeconds = scaled(10, 1);
const settleMs = scaled(3000, 200); // before each memory reading
const pause = (ms) => new Promise((r) => setTimeout(r, ms));


function rssKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

function quantile(samples, q) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function connect(page) {
  await page.evaluate(() => {
    window.__connected = null;
    window.vorpinHost.invoke("rig_connect", { deviceType: "switch2" }).then((v) => (window.__connected = v));
  });
  await (await page.waitForSelector(".ble-picker-row", { timeout: 30000 })).click();
  await page.waitForFunction(() => window.__connected === true, { timeout: 30000 });
}

async function roundTrips(api, token, count) {
  const samples = [];
  for (let i = 0; i < count; i++) {
    const body = JSON.stringify({ token, action: "set_brightness", args: { value: 30 + (i % 2) } });
    const start = performance.now();
    const answer = await fetch(`${api}/command`, { method: "POST", body });
    const outcome = await answer.json();
    samples.push(performance.now() - start);
    if (!outcome.ok) throw new Error(`set_brightness refused: ${JSON.stringify(outcome)}`);
  }
  return samples;
}

function cannon(url) {
  return new Promise((resolve, reject) =>
    autocannon({ url, connections: 50, duration: cannonSeconds, pipelining: 1 }, (error, result) =>
      error ? reject(error) : resolve(result),
    ),
  );
}

function describeCannon(name, r) {
  const errors = r.errors + r.timeouts + r.non2xx;
  console.log(
    `${name.padEnd(22)} ${Math.round(r.requests.average).toString().padStart(7)} req/s  ` +
      `p50 ${r.latency.p50} ms  p99 ${r.latency.p99} ms  max ${r.latency.max} ms  errors ${errors}`,
  );
  return errors;
}

async function withNginx(body, fn) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vorpin-nginx-"));
  chmodSync(dir, 0o755);
  const port = await freePort();
  writeFileSync(path.join(dir, "state.json"), body);
  writeFileSync(
    path.join(dir, "nginx.conf"),
    `worker_processes auto;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 1000000;
  default_type application/json;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
  server {
    listen 127.0.0.1:${port};
    root ${dir};
    location = /state { try_files /state.json =404; }
  }
}
`,
  );
  const nginx = spawn("/usr/sbin/nginx", ["-p", dir, "-c", `${dir}/nginx.conf`, "-g", "daemon off;"], {
    stdio: "inherit",
  });
  try {
    await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/state`)).ok, "nginx");
    return await fn(`http://127.0.0.1:${port}/state`);
  } finally {
    nginx.kill("SIGQUIT");
    await new Promise((r) => nginx.once("exit", r));
    rmSync(dir, { recursive: true, force: true });
  }
}

// One request of the soak mix; resolves the status (0 for a network failure).
function soakRequest(api, token, i) {
  const big = "x".repeat(70 * 1024);
  const kinds = [
    () => fetch(`${api}/state?local=1`),
    () => fetch(`${api}/command`, { method: "POST", body: JSON.stringify({ token: "vsc_wrong", action: "start" }) }),
    () => fetch(`${api}/command`, { method: "POST", body: '{"token": "' + token + '", "action": ' }),
    () => fetch(`${api}/command`, { method: "POST", body: big }),
    () => fetch(`${api}/state`, { method: "PUT", body: "{}" }),
    () => fetch(`${api}/command`, { method: "DELETE" }),
    () => fetch(`${api}/command`),
    () => fetch(`${api}/nowhere/${i}`, { method: "OPTIONS" }),
    () => fetch(`${api}/command`, { method: "POST", body: JSON.stringify({ token, action: "" }) }),
    () => fetch(`${api}/state`),
  ];
  // One request in a hundred is a real command through to the rig.
  const send =
    i % 100 === 0
      ? () => fetch(`${api}/command`, { method: "POST", body: JSON.stringify({ token, action: "set_auto_off", args: { minutes: 15 } }) })
      : kinds[i % kinds.length];
  return send().then(
    async (r) => {
      await r.arrayBuffer();
      return r.status;
    },
    () => 0,
  );
}

async function soak(api, token, total, concurrency = 16) {
  const statuses = new Map();
  let next = 0;
  const worker = async () => {
    while (next < total) {
      const status = await soakRequest(api, token, next++);
      statuses.set(status, (statuses.get(status) ?? 0) + 1);
    }
  };
  await Promise.all(Array.from({ length: concurrency }, worker));
  return statuses;
}

const dataDir = knownDataDir({ switch2_social_enabled: "1", switch2_local_enabled: "1" });
const port = await freePort();
const api = `http://127.0.0.1:${port}`;
const app = await launchApp({ dataDir, args: ["--season", "none", "--local-port", String(port)] });
let failed = false;
try {
  const { page, proc } = app;
  await connect(page);
  await waitFor(async () => (await (await fetch(`${api}/state`)).json()).state?.profile === 1, "the linked rig in /state");
  const token = JSON.parse(readFileSync(path.join(dataDir, "store.json"), "utf8")).local_api_token;

  await roundTrips(api, token, scaled(50, 5)); // warm-up
  const trips = await roundTrips(api, token, scaled(500, 20));
  const median = quantile(trips, 0.5);
  console.log(
    `POST /command set_brightness   n=${trips.length}  median ${median.toFixed(2)} ms  p95 ${quantile(trips, 0.95).toFixed(2)} ms  p99 ${quantile(trips, 0.99).toFixed(2)} ms`,
  );
  failed ||= !smoke && median >= 5;

  const stateBody = await (await fetch(`${api}/state`)).text();
  const appResult = await cannon(`${api}/state`);
  const appErrors = describeCannon("GET /state (app)", appResult);
  const nginxResult = await withNginx(stateBody, cannon);
  describeCannon("GET /state (nginx)", nginxResult);
  const ratio = appResult.requests.average / nginxResult.requests.average;
  console.log(`app / nginx throughput: ${(ratio * 100).toFixed(0)} %  (body ${stateBody.length} bytes)`);
  failed ||= appErrors > 0 || (!smoke && (appResult.latency.p99 >= 10 || ratio < 0.5));

  await pause(settleMs);
  const before = rssKiB(proc.pid);
  const started = performance.now();
  const statuses = await soak(api, token, soakRequests);
  const seconds = (performance.now() - started) / 1000;
  await pause(settleMs);
  const after = rssKiB(proc.pid);
  const alive = proc.exitCode === null && proc.signalCode === null;
  const mix = [...statuses.entries()].sort((a, b) => a[0] - b[0]).map(([s, n]) => `${s}:${n}`).join(" ");
  console.log(`soak: ${soakRequests} requests in ${seconds.toFixed(1)} s; statuses ${mix}`);
  console.log(`soak: resident memory ${(before / 1024).toFixed(1)} MiB before, ${(after / 1024).toFixed(1)} MiB after (${(((after - before) / before) * 100).toFixed(1)} %); app ${alive ? "alive" : "GONE"}`);
  failed ||= !alive || statuses.has(0) || statuses.has(500);
} finally {
  await app.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
