// The benchmarks' lines: latency percentiles of a sample and CPU shares.

export function summary(name, samples, width = 34) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const fmt = (v) => v.toFixed(2).padStart(7);
  console.log(
    `${name.padEnd(width)} n=${sorted.length}  median ${fmt(at(0.5))} ms  p95 ${fmt(at(0.95))} ms  p99 ${fmt(at(0.99))} ms  max ${fmt(sorted.at(-1))} ms`,
  );
}

export function cpuLine(name, { tree, xServer, total }, width = 17) {
  const pct = (v) => `${v.toFixed(1).padStart(5)} %`;
  console.log(`CPU ${name.padEnd(width)} ${pct(total)} of a core  (app tree ${pct(tree)}, X server ${pct(xServer)})`);
}
