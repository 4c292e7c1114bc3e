// Cold start until the connect screen has painted, and idle resident memory (the process and
// its web engine helpers), for the application and for a bare Qt WebEngine window (the floor).
// Run under an X display: xvfb-run -a node bench/startup.mjs [runs] [--smoke]
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { knownArgs, knownDataDir, positional, scaled } from "./knownState.mjs";
import { treePssKb } from "./processTree.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const runs = Number(positional()[0] ?? scaled(7, 1));
const idleMs = scaled(4000, 500);

function once(binary, args) {
  return new Promise((resolve, reject) => {
    const dataDir = knownDataDir();
    const child = spawn(binary, [...args, ...(args.length ? knownArgs(dataDir) : [])], {
      env: { ...process.env, VORPIN_STARTUP_PROBE: "1" },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let out = "";
    const timer = setTimeout(() => child.kill("SIGKILL"), 60000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/painted ([\d.]+)/);
      if (!m || child.painted) return;
      child.painted = Number(m[1]);
      setTimeout(() => {
        const pss = treePssKb(child.pid);
        child.kill("SIGTERM");
        clearTimeout(timer);
        rmSync(dataDir, { recursive: true, force: true });
        resolve({ ms: child.painted, mb: pss / 1024 });
      }, idleMs);
    });
    child.on("exit", () => {
      if (!child.painted) reject(new Error(`${binary} exited before painting`));
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const subjects = [
  { name: "floor (bare WebEngine)", binary: path.join(root, "build/bench_webengine_floor"), args: [] },
  { name: "vorpin-controller", binary: path.join(root, "build/vorpin-controller"), args: ["--simulate"] },
];
const results = Object.fromEntries(subjects.map((s) => [s.name, []]));
for (let i = 0; i < runs; i++) {
  for (const s of subjects) results[s.name].push(await once(s.binary, s.args)); // interleaved
}
const summary = {};
for (const s of subjects) {
  const r = results[s.name];
  summary[s.name] = { startMs: median(r.map((x) => x.ms)), idleMb: median(r.map((x) => x.mb)) };
  console.log(`${s.name.padEnd(24)} start ${summary[s.name].startMs.toFixed(0)} ms   idle ${summary[s.name].idleMb.toFixed(1)} MB (median of ${runs})`);
}
const [floor, app] = subjects.map((s) => summary[s.name]);
console.log(`ratio                    start ${(app.startMs / floor.startMs).toFixed(2)}x   memory ${(app.idleMb / floor.idleMb).toFixed(2)}x`);
