// A process and its descendants (the web engine's helpers), read from /proc.
import { readFileSync, readdirSync } from "node:fs";

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" "); // fields from the state on
}

export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(statFields(entry)[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

/** Proportional set size, so pages shared between the processes count once. */
export function treePssKb(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

/** CPU time (user + system) of the whole tree, in clock ticks (100 a second on Linux). */
export function treeCpuTicks(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const f = statFields(p);
      total += Number(f[11]) + Number(f[12]);
    } catch {}
  }
  return total;
}

/** Share of one core the tree used over the next ms milliseconds, in percent. */
export async function treeCpuPercent(pid, ms) {
  const before = treeCpuTicks(pid);
  await new Promise((r) => setTimeout(r, ms));
  return ((treeCpuTicks(pid) - before) / 100 / (ms / 1000)) * 100;
}

/** The X server of the current DISPLAY (Xvfb under xvfb-run), or null: it draws what the tree
 * sends it, so its CPU belongs to the figure too. */
export function xServerPid(display = process.env.DISPLAY) {
  const number = display?.match(/^:(\d+)/)?.[1];
  if (number === undefined) return null;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (/(^|\/)X(vfb|org)?$/.test(args[0]) && args.includes(`:${number}`)) return Number(entry);
    } catch {}
  }
  return null;
}

/** CPU time of one process alone, in clock ticks. */
function processCpuTicks(pid) {
  try {
    const f = statFields(pid);
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

/** Share of one core over the next ms milliseconds, in percent: the tree of pid, the X server
 * and both together. */
export async function cpuWithXServer(pid, ms) {
  const x = xServerPid();
  const before = { tree: treeCpuTicks(pid), x: x ? processCpuTicks(x) : 0 };
  await new Promise((r) => setTimeout(r, ms));
  const percent = (ticks) => (ticks / 100 / (ms / 1000)) * 100;
  const tree = percent(treeCpuTicks(pid) - before.tree);
  const xServer = x ? percent(processCpuTicks(x) - before.x) : 0;
  return { tree, xServer, total: tree + xServer };
}
