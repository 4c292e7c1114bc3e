// The published build as a person installs it: the desktop files pass their validators, and the
// Debian package built by `make package` (scripts/package.sh runs first) unpacks to the expected
// files, declares computed dependencies, carries a stripped executable with its symbols in the
// -dbgsym package, and that executable starts to the connect screen without any test hook.
// Run under an X display: xvfb-run -a node --test tests/packaging
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const root = path.resolve(import.meta.dirname, "../..");
const packageDir = path.join(root, "build/package");
const version = /project\(vorpin-controller VERSION ([\d.]+)/.exec(readFileSync(path.join(root, "CMakeLists.txt"), "utf8"))[1];
const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: "utf8", ...options });
const only = (suffix) => {
  const found = readdirSync(packageDir).filter((f) => f.endsWith(suffix));
  assert.equal(found.length, 1, `one ${suffix} in ${packageDir}: ${found}`);
  return path.join(packageDir, found[0]);
};

function unpacked(file) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vorpin-deb-"));
  run("dpkg-deb", ["-x", file, dir]);
  return dir;
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The heading of the first painted frame, as the start-up probe prints it.
function paintedHeading(app) {
  let output = "";
  return new Promise((resolve, reject) => {
    app.stdout.on("data", (chunk) => {
      output += chunk;
      const painted = /painted [\d.]+ (.*)\n/.exec(output);
      if (painted) resolve(painted[1]);
    });
    app.once("exit", (code) => reject(new Error(`exited with ${code} before painting: ${output}`)));
  });
}

function portRefused(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(false)));
    socket.once("error", () => resolve(true));
  });
}

function filesUnder(dir) {
  return run("find", [".", "-type", "f"], { cwd: dir }).trim().split("\n").sort();
}

test("the desktop entry and the AppStream metadata pass their validators", () => {
  run("desktop-file-validate", [path.join(root, "packaging/linux/com.vorpin.dabber.desktop")]);
  run("appstreamcli", ["validate", "--no-net", "--pedantic", path.join(root, "packaging/linux/com.vorpin.dabber.metainfo.xml")]);
  const metainfo = readFileSync(path.join(root, "packaging/linux/com.vorpin.dabber.metainfo.xml"), "utf8");
  assert.match(metainfo, new RegExp(`<release version="${version.replaceAll(".", "\\.")}"`), "release notes for this version");
});

test("the package installs the executable, icon, entry, metadata and manual page", (t) => {
  const deb = only(".deb");
  assert.equal(path.basename(deb), `vorpin-controller_${version}_amd64.deb`);
  const dir = unpacked(deb);
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const icons = [16, 24, 32, 48, 64, 128, 256, 512].map((n) => `./usr/share/icons/hicolor/${n}x${n}/apps/com.vorpin.dabber.png`);
  assert.deepEqual(
    filesUnder(dir),
    [
      "./usr/bin/vorpin-controller",
      "./usr/share/applications/com.vorpin.dabber.desktop",
      ...icons,
      "./usr/share/icons/hicolor/scalable/apps/com.vorpin.dabber.svg",
      "./usr/share/man/man1/vorpin-controller.1.gz",
      "./usr/share/metainfo/com.vorpin.dabber.metainfo.xml",
    ].sort(),
  );
  const field = (name) => run("dpkg-deb", ["-f", deb, name]).trim();
  assert.equal(field("Version"), version);
  // Computed by dpkg-shlibdeps from what the executable links, with versions.
  const depends = field("Depends");
  for (const lib of ["libqt6webenginewidgets6", "libqt6bluetooth6", "libqt6keychain1", "libc6"])
    assert.match(depends, new RegExp(`${lib} \\(>= [^)]+\\)`), `${lib} in ${depends}`);
  const manual = run("man", ["-l", "-P", "cat", path.join(dir, "usr/share/man/man1/vorpin-controller.1.gz")], { env: { ...process.env, MANWIDTH: "80" } });
  for (const option of ["--data-dir", "--simulate", "--local-port", "--season", "--version"]) assert.ok(manual.includes(option), `${option} in the manual page`);
});

test("the executable is stripped and its symbols are in the -dbgsym package", (t) => {
  const dir = unpacked(only(".deb"));
  const symbols = unpacked(only(".ddeb"));
  t.after(() => [dir, symbols].forEach((d) => rmSync(d, { recursive: true, force: true })));
  const executable = path.join(dir, "usr/bin/vorpin-controller");
  assert.doesNotMatch(run("readelf", ["-S", "-W", executable]), /\.debug_info/);
  const buildId = /Build ID: ([0-9a-f]+)/.exec(run("readelf", ["-n", executable]))[1];
  const debugFile = path.join(symbols, "usr/lib/debug/.build-id", buildId.slice(0, 2), `${buildId.slice(2)}.debug`);
  assert.match(run("readelf", ["-S", "-W", debugFile]), /\.debug_info/);
});

test("the installed executable prints its version and starts to the connect screen without test hooks", async (t) => {
  const dir = unpacked(only(".deb"));
  const dataDir = mkdtempSync(path.join(os.tmpdir(), "vorpin-data-"));
  t.after(() => [dir, dataDir].forEach((d) => rmSync(d, { recursive: true, force: true })));
  const executable = path.join(dir, "usr/bin/vorpin-controller");
  assert.equal(run(executable, ["--version"]).trim(), `vorpin-controller ${version}`);

  // No simulator controls and no raw GATT access are linked into the published executable
  // (their names are UTF-16).
  const binary = readFileSync(executable);
  for (const name of ["sim_send_status", "sim_set", "sim_drop", "ble_connect", "ble_read", "ble_write", "ble_start_notifications"])
    assert.equal(binary.indexOf(Buffer.from(name, "utf16le")), -1, `${name} in the published executable`);

  const debugPort = await freePort();
  const app = spawn(executable, ["--simulate", "--data-dir", dataDir], {
    env: {
      ...process.env,
      VORPIN_STARTUP_PROBE: "1",
      QTWEBENGINE_REMOTE_DEBUGGING: String(debugPort),
      QTWEBENGINE_CHROMIUM_FLAGS: `--remote-debugging-port=${debugPort}`,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  t.after(() => app.kill("SIGTERM"));
  assert.equal(await paintedHeading(app), "Connect your Switch");
  // Asked for every way, the published build still opens no debugger port.
  assert.ok(await portRefused(debugPort), `the remote debugger answered on ${debugPort}`);
});

// Qt's web engine also reads Chromium switches from argv after --webEngineArgs. The published
// executable refuses arguments that are not its options and hands Qt none of its argv, so no
// command line opens the debugger either; its help names the executable.
test("the installed executable takes only its own options and gives Qt none of its argv", async (t) => {
  const dir = unpacked(only(".deb"));
  const dataDir = mkdtempSync(path.join(os.tmpdir(), "vorpin-data-"));
  t.after(() => [dir, dataDir].forEach((d) => rmSync(d, { recursive: true, force: true })));
  const executable = path.join(dir, "usr/bin/vorpin-controller");
  assert.match(run(executable, ["--help"]), /^Usage: vorpin-controller \[options\]$/m);

  const debugPort = await freePort();
  const refusedRun = spawnSync(executable, ["--simulate", "--", "--webEngineArgs", `--remote-debugging-port=${debugPort}`], {
    encoding: "utf8",
    timeout: 20000,
  });
  assert.equal(refusedRun.status, 2, refusedRun.stderr);
  assert.match(refusedRun.stderr, /unexpected argument: --webEngineArgs/);

  // An option's value may be anything, so "--webEngineArgs" can stand in a command line that
  // parses; the application still starts, and the port stays closed.
  const app = spawn(
    executable,
    ["--simulate", "--data-dir", "--webEngineArgs", "--data-dir", `--remote-debugging-port=${debugPort}`, "--data-dir", dataDir],
    { env: { ...process.env, VORPIN_STARTUP_PROBE: "1" }, stdio: ["ignore", "pipe", "pipe"] },
  );
  t.after(() => app.kill("SIGTERM"));
  assert.equal(await paintedHeading(app), "Connect your Switch");
  assert.ok(await portRefused(debugPort), `the remote debugger answered on ${debugPort}`);

  // A second start on the same data folder hands over to the first (raising its window) and
  // ends at once, successfully; the first keeps running.
  const second = spawnSync(executable, ["--simulate", "--data-dir", dataDir], { encoding: "utf8", timeout: 20000 });
  assert.equal(second.status, 0, `the second copy: ${second.error ?? second.stderr}`);
  assert.equal(app.exitCode, null, "the first copy still runs");
});

