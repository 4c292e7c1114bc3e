// Starts the real application under the current X display with a fresh data folder and its
// web engine's remote debugger on a free loopback port, attaches puppeteer-core to the page,
// and always stops the application again.
import { spawn, execFile } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const appBinary = path.join(repoRoot, "build", "vorpin-controller");
export const run = promisify(execFile);

export function freshDataDir() {
  return mkdtempSync(path.join(os.tmpdir(), "vorpin-e2e-"));
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(check, what, timeoutMs = 30000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, everyMs));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

export { waitFor };

/**
 * Launches the app. Options: dataDir (default: a new one, removed afterwards), simulate (default
 * true), args, env, seasonFromDate (no --season none), keyring (run on a private session bus
 * with an unlocked keyring, so the credential store works). Returns { page, browser, proc,
 * dataDir, port, output(), stop() }.
 */
export async function launchApp(options = {}) {
  const ownsDataDir = !options.dataDir;
  const dataDir = options.dataDir ?? freshDataDir();
  const port = await freePort();
  // No seasonal decorations unless a test asks for them (or for the date's): the date must not
  // change what a test sees.
  const season = options.seasonFromDate || (options.args ?? []).includes("--season") ? [] : ["--season", "none"];
  const args = [
    "--data-dir",
    dataDir,
    ...(options.simulate === false ? [] : ["--simulate"]),
    ...season,
    ...(options.args ?? []),
  ];
  const command = options.keyring ? [path.join(here, "with-keyring.sh"), appBinary] : [appBinary];
  const proc = spawn(command[0], [...command.slice(1), ...args], {
    env: { ...process.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...(options.env ?? {}) },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  proc.stdout.on("data", (d) => (output += d));
  proc.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => proc.once("exit", (code, signal) => resolve({ code, signal })));
  let browser;

  const stop = async () => {
    if (browser) await browser.disconnect().catch(() => {});
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill("SIGTERM");
      const timer = setTimeout(() => proc.kill("SIGKILL"), 10000);
      await exited;
      clearTimeout(timer);
    }
    if (ownsDataDir && !options.keepDataDir) rmSync(dataDir, { recursive: true, force: true });
    return exited;
  };

  try {
    await waitFor(async () => {
      if (proc.exitCode !== null) throw new Error(`the app exited early:\n${output}`);
      const res = await fetch(`http://127.0.0.1:${port}/json/version`);
      return res.ok;
    }, "the remote debugger");
    let page;
    ({ browser, page } = await attachToApp(port));
    return { page, browser, proc, dataDir, port, output: () => output, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/**
 * Attaches puppeteer-core to the page of an application whose remote debugger listens on port
 * (again, after a benchmark let go of it to measure the application alone). Returns { browser, page }.
 */
export async function attachToApp(port) {
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  const page = await waitFor(async () => {
    const pages = await browser.pages();
    return pages.find((p) => p.url().startsWith("app://ui/"));
  }, "the page");
  await page.waitForFunction(() => document.readyState === "complete" && !!window.vorpinHost, { timeout: 30000 });
  return { browser, page };
}

/** Runs fn(app) with a launched app and stops it afterwards, also when fn throws. */
export async function withApp(options, fn) {
  const app = await launchApp(options);
  try {
    return await fn(app);
  } finally {
    await app.stop();
  }
}

/** Calls a page command; resolves { ok, value } or { ok: false, error } instead of throwing. */
export async function invoke(page, name, args = {}) {
  return page.evaluate(
    (n, a) =>
      window.vorpinHost.invoke(n, a).then(
        (value) => ({ ok: true, value }),
        (e) => ({ ok: false, error: e.message }),
      ),
    name,
    args,
  );
}

export const SWITCH2 = "C0:FF:EE:00:00:02";
export const SWITCH_GO = "C0:FF:EE:00:00:60";
const LONG = { timeout: 30000 };

/** The simulated rig as the simulator reports it (sim_state). */
// The control re-renders as the rig's state arrives: a click on a node replaced meanwhile is
// tried again on the new one.
export async function clickWhenReady(page, selector) {
  await waitFor(async () => {
    const element = await page.waitForSelector(selector, LONG);
    try {
      await element.click();
      return true;
    } catch (error) {
      if (/detached/i.test(error.message)) return false;
      throw error;
    }
  }, `a click on ${selector}`);
}

export async function simRig(page, deviceId = SWITCH2) {
  const { value } = await invoke(page, "sim_state");
  return value.rigs.find((r) => r.deviceId === deviceId);
}

/** Picks the first row of the open chooser once it lists one. */
export async function pickFirstRow(page) {
  await (await page.waitForSelector(".ble-picker-row", LONG)).click();
}

/** Links the simulated Switch 2 as a person does: its connect button, then its row in the
 * chooser; resolves once the control screen shows with every profile loaded. */
export async function connectThroughChooser(page) {
  await (await page.waitForSelector('::-p-aria(Switch 2[role="button"])', LONG)).click();
  await pickFirstRow(page);
  await page.waitForSelector(".fire-btn", LONG);
  await page.waitForFunction(() => !document.querySelector('[aria-label="Loading profiles"]'), LONG);
}

/** The X window id of the app's main window. */
export async function mainWindowId() {
  const { stdout } = await waitFor(
    () => run("xdotool", ["search", "--name", "^Vorpin Switch Controller$"]).catch(() => null),
    "the main window",
  );
  return stdout.trim().split("\n")[0];
}

/**
 * A system handler that records instead of opening a browser: xdg-open asks the default handler
 * of the scheme (a private desktop entry here) and falls back to $BROWSER. Pass env to the app;
 * opened() lists the addresses it was asked to open.
 */
export function systemBrowserRecorder(dir = freshDataDir()) {
  const log = `${dir}/opened.txt`;
  const recorder = `${dir}/browser.sh`;
  writeFileSync(recorder, `#!/bin/sh\necho "$1" >> ${log}\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(`${dir}/config`, { recursive: true });
  mkdirSync(`${dir}/data/applications`, { recursive: true });
  writeFileSync(
    `${dir}/config/mimeapps.list`,
    "[Default Applications]\nx-scheme-handler/http=vorpin-recorder.desktop\nx-scheme-handler/https=vorpin-recorder.desktop\n",
  );
  writeFileSync(
    `${dir}/data/applications/vorpin-recorder.desktop`,
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n`,
  );
  const env = { BROWSER: recorder, XDG_CONFIG_HOME: `${dir}/config`, XDG_DATA_HOME: `${dir}/data` };
  const opened = () => {
    try {
      return readFileSync(log, "utf8").split("\n").filter(Boolean);
    } catch {
      return [];
    }
  };
  return { env, opened, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}
