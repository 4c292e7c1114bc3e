// The backend stand-in for end-to-end tests: started from a clean database on a free loopback
// port (its cluster in backend/.data/e2e is kept between runs), stopped afterwards.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { repoRoot } from "./harness.mjs";

const backend = path.join(repoRoot, "backend");

/**
 * Resolves { url, settingsFile, env, serviceKey, stop() }; pass env to launchApp. The service
 * key stands for an operator: tests use it to put the backend into a state a user can't reach.
 * `data` and `fresh: false` serve a data folder as it is (a seeded one, for the benchmarks).
 */
export async function startStandIn({ data, fresh = true } = {}) {
  data ??= process.env.VORPIN_BACKEND_E2E_DATA || path.join(backend, ".data", "e2e");
  const child = spawn(
    process.execPath,
    [
      path.join(backend, "local", "main.js"),
      ...["--data", data, "--port", "0", "--password-cost", "4"],
      ...(fresh ? ["--fresh"] : []),
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const m = /ready (\S+)/.exec(out);
      if (m) resolve(m[1]);
    });
    child.once("exit", (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
  child.removeAllListeners("exit");
  const settingsFile = path.join(data, "settings.json");
  const { serviceRoleKey } = JSON.parse(readFileSync(path.join(data, "secrets.json"), "utf8"));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    url,
    settingsFile,
    env: { VORPIN_BACKEND_SETTINGS: settingsFile },
    serviceKey: serviceRoleKey,
    /** Stops answering (the process is held; connections are taken and left waiting). */
    pause: () => child.kill("SIGSTOP"),
    resume: () => child.kill("SIGCONT"),
    stop: async () => {
      child.kill("SIGCONT");
      child.kill("SIGTERM");
      await exited;
    },
  };
}

/** Settings without an anonymous key: Social is not configured. Resolves { env, stop() }. */
export function unconfiguredSettings() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vorpin-backend-"));
  const settingsFile = path.join(dir, "settings.json");
  writeFileSync(settingsFile, JSON.stringify({ url: "", anon_key: "", login_email_domain: "" }));
  return { env: { VORPIN_BACKEND_SETTINGS: settingsFile }, stop: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Settings for a backend that is only a listener counting connections (it answers nothing and
 * hangs up). Resolves { env, connections(), stop() }.
 */
export async function startConnectionCounter() {
  const net = await import("node:net");
  let count = 0;
  const server = net.createServer((socket) => {
    count++;
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const dir = mkdtempSync(path.join(os.tmpdir(), "vorpin-backend-"));
  const settingsFile = path.join(dir, "settings.json");
  writeFileSync(
    settingsFile,
    JSON.stringify({
      url: `http://127.0.0.1:${server.address().port}`,
      anon_key: "e30.e30.e30",
      login_email_domain: "users.test.example",
    }),
  );
  return {
    env: { VORPIN_BACKEND_SETTINGS: settingsFile },
    connections: () => count,
    stop: async () => {
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
