// Every benchmark starts the application from the same state of its own, so that a new prompt,
// dialog or decoration cannot cover what it clicks or change what it measures: a fresh data
// folder whose store has the one-time prompts already answered, and no season.
// With --smoke on the command line a benchmark runs a few iterations only and judges no figure:
// `make test` runs each one that way so that a benchmark that no longer reaches its end fails.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchApp } from "../tests/e2e/harness.mjs";

export const smoke = process.argv.includes("--smoke");

/** The full figure, or the small one for a smoke run. */
export const scaled = (full, small) => (smoke ? small : full);

/** Arguments after the script's name that are not flags (--smoke, --cpu, ...). */
export const positional = () => process.argv.slice(2).filter((a) => !a.startsWith("--"));

// Answered or off: the support prompt (it opens after three sessions, over Fire), the low-battery
// warning (the simulated battery drains while a benchmark heats) and the native-app promotion.
const QUIET_STORE = {
  switch2_tamsel_shown: "no",
  switch2_lowbat_enabled: "0",
  switch2_native_promo_dismissed: "1",
};

/** A new data folder holding the quiet store plus `store`'s keys; the caller removes it. */
export function knownDataDir(store = {}) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vorpin-bench-"));
  writeFileSync(path.join(dir, "store.json"), JSON.stringify({ ...QUIET_STORE, ...store }));
  return dir;
}

/** The command-line arguments that put the application in the benchmarks' state. */
export function knownArgs(dataDir, season = "none") {
  return ["--data-dir", dataDir, "--season", season];
}

/**
 * launchApp from the known state: options.store adds keys to the quiet store, options.season
 * picks a season (default none); the data folder goes when the application stops.
 */
export async function launchKnownApp(options = {}) {
  const dataDir = knownDataDir(options.store);
  const args = ["--season", options.season ?? "none", ...(options.args ?? [])];
  try {
    const app = await launchApp({ ...options, dataDir, args });
    const stop = app.stop;
    return {
      ...app,
      stop: async () => {
        try {
          return await stop();
        } finally {
          rmSync(dataDir, { recursive: true, force: true });
        }
      },
    };
  } catch (error) {
    rmSync(dataDir, { recursive: true, force: true });
    throw error;
  }
}
