// temporary: where the idle CPU goes, per process
import { readFileSync } from "node:fs";
import { connectThroughChooser, invoke } from "../tests/e2e/harness.mjs";
import { launchKnownApp } from "./knownState.mjs";
import { descendants, xServerPid } from "./processTree.mjs";
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const windowMs = Number(process.env.WIN ?? 20000);
function ticks(pid) { try { const s = readFileSync(`/proc/${pid}/stat`, "utf8"); const f = s.slice(s.lastIndexOf(")") + 2).split(" "); return Number(f[11]) + Number(f[12]); } catch { return 0; } }
function label(pid) { try { const a = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0"); const t = a.find((x) => x.startsWith("--type=")); return t ? t.slice(7) + (a.find((x)=>x.startsWith("--utility-sub-type="))?.slice(19) ?? "") : a[0].split("/").pop(); } catch { return "?"; } }
async function breakdown(pid, name) {
  const ps = [...descendants(pid), xServerPid()].filter(Boolean);
  const b = new Map(ps.map((p) => [p, ticks(p)]));
  await pause(windowMs);
  const parts = ps.map((p) => [label(p), ((ticks(p) - b.get(p)) / 100 / (windowMs / 1000)) * 100]);
  const tree = parts.slice(0, -1).reduce((s, [, v]) => s + v, 0);
  console.log(`${name.padEnd(28)} tree ${tree.toFixed(2)} %  | ` + parts.filter(([, v]) => v > 0).map(([l, v]) => `${l} ${v.toFixed(2)}`).join("  "));
}
const app = await launchKnownApp({ args: (process.env.ARGS ?? "").split(" ").filter(Boolean), env: JSON.parse(process.env.ENVJ ?? "{}") });
try {
  await pause(3000);
  await breakdown(app.proc.pid, "no rig");
  await connectThroughChooser(app.page);
  await pause(3000);
  await breakdown(app.proc.pid, "rig connected");
  await app.page.evaluate(() => (document.querySelector(".walking-cat").style.visibility = "hidden"));
  await pause(1000);
  await breakdown(app.proc.pid, "rig, cat hidden");
  await app.browser.disconnect();
  await pause(2000);
  await breakdown(app.proc.pid, "rig, cat hidden, no devtools");
} finally { await app.stop(); }
