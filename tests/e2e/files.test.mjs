import assert from "node:assert/strict";
import { readdirSync, writeFileSync } from "node:fs";
import { test } from "node:test";
import { appBinary, freshDataDir, run, withApp } from "./harness.mjs";

test("corrupt store and window-state files: defaults, the bad store kept aside", async () => {
  const dataDir = freshDataDir();
  writeFileSync(`${dataDir}/store.json`, '{"switch2_autoconnect": "1"');
  writeFileSync(`${dataDir}/.window-state.json`, "\u0000\u0001 not json");
  await withApp({ dataDir }, async ({ page, output }) => {
    assert.deepEqual(await page.evaluate(() => [window.innerWidth, window.innerHeight]), [460, 900]);
    assert.ok(readdirSync(dataDir).some((f) => f.startsWith("store.json.corrupt-")), "the bad store is kept");
    assert.match(output(), /store .* unreadable/);
  });
});

test("a data folder that cannot be created ends with a message and a non-zero exit", async () => {
  const blocker = `${freshDataDir()}/file`;
  writeFileSync(blocker, "");
  const result = await run(appBinary, ["--data-dir", `${blocker}/sub`]).then(
    () => ({ code: 0, stderr: "" }),
    (e) => e,
  );
  assert.notEqual(result.code, 0);
  assert.match(result.stderr, /cannot create or write the data folder/);
});

test("--version and --help print and exit", async () => {
  const { stdout } = await run(appBinary, ["--version"]);
  assert.equal(stdout.trim(), "vorpin-controller 1.4.2");
  const help = await run(appBinary, ["--help"]);
  assert.match(help.stdout, /--data-dir <DIR>/);
  assert.match(help.stdout, /--simulate/);
});
