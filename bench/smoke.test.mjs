// Runs every benchmark once in its short form, so that one that no longer reaches its end (a
// new dialog over a button it clicks, a changed selector, a refused command) fails `make test`
// instead of the next person's `make bench`. No figure is judged here.
// Run under an X display, after the application and the C++ benchmarks are built:
//   xvfb-run -a node --test bench/smoke.test.mjs
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const build = path.join(root, "build");
const MINUTES = 60 * 1000;

// Each benchmark script with the line that only its last step prints.
const SCRIPTS = [
  { script: "startup.mjs", last: /^ratio\s+start .*memory/m },
  { script: "screen.mjs", last: /^CPU heating:/m },
  { script: "screen.mjs", args: ["--bluez"], last: /^CPU heating:/m },
  { script: "local-api.mjs", last: /^soak: resident memory .* app alive$/m },
  { script: "curve-drag.mjs", last: /^CPU editor collapsed:/m },
  { script: "seasonal.mjs", last: /^christmas, heating:/m },
  { script: "social.mjs", last: /^idle memory \(PSS\)\s+Social off/m },
  { script: "rig-sync.mjs", last: /^longest frame during an upload/m },
  { script: "remote.mjs", last: /^command -> frame, poll only/m },
  { script: "friends.mjs", last: /^frames over 50 ms while scrolling:/m },
];
// Modules the scripts share; everything else in bench/ ending in .mjs is a benchmark.
const HELPERS = new Set(["knownState.mjs", "processTree.mjs", "report.mjs", "smoke.test.mjs"]);

test("every benchmark script in bench/ has a smoke run", () => {
  const scripts = readdirSync(here).filter((f) => f.endsWith(".mjs") && !HELPERS.has(f));
  assert.deepEqual(scripts.sort(), [...new Set(SCRIPTS.map((s) => s.script))].sort());
});

for (const { script, args = [], last } of SCRIPTS) {
  test(`${[script, ...args].join(" ")} runs to its end`, { timeout: 5 * MINUTES }, async () => {
    const { stdout } = await run(process.execPath, [path.join(here, script), ...args, "--smoke"], {
      cwd: root,
      timeout: 4 * MINUTES,
      maxBuffer: 16 * 1024 * 1024,
    });
    assert.match(stdout, last);
  });
}

const cppBenchmarks = readdirSync(build).filter((f) => /^bench_/.test(f) && f !== "bench_webengine_floor");

test("the C++ benchmarks are built", () => assert.ok(cppBenchmarks.length > 0, `no bench_* in ${build}`));

for (const name of cppBenchmarks) {
  test(`${name} runs every benchmark without an error`, { timeout: 5 * MINUTES }, async () => {
    const args = ["--benchmark_min_time=0.001", "--benchmark_format=json"];
    const { stdout } = await run(path.join(build, name), args, { timeout: 4 * MINUTES, maxBuffer: 16 * 1024 * 1024 });
    const { benchmarks } = JSON.parse(stdout);
    assert.ok(benchmarks.length > 0, "no benchmark ran");
    for (const b of benchmarks) assert.ok(!b.error_occurred, `${b.name}: ${b.error_message}`);
  });
}

test("the backend's scale benchmark seeds and measures a small data set", { timeout: 5 * MINUTES }, async () => {
  const data = mkdtempSync(path.join(os.tmpdir(), "vorpin-scale-smoke-"));
  try {
    const small = ["--users", "300", "--devices-per-user", "1", "--days", "3", "--friends", "5", "--calls", "3"];
    const files = ["--data", data, "--plans", path.join(data, "plans.txt")];
    const { stdout } = await run(process.execPath, ["bench/scale.js", ...small, ...files], {
      cwd: path.join(root, "backend"),
      timeout: 4 * MINUTES,
      maxBuffer: 16 * 1024 * 1024,
    });
    assert.match(stdout, /get_leaderboard/);
    assert.match(stdout, /list_friend_devices/);
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
});
