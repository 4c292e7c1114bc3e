import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { freePort, freshDataDir, invoke, repoRoot, waitFor, withApp } from "./harness.mjs";

const SWITCH2 = "C0:FF:EE:00:00:02";
// The simulated rig's settings frame with brightness 40: profile 1, Grape Ape lights, 15 min
// auto-off, °F, haptic on, heat off, no extension, no offset.
const BRIGHTNESS_40 = "b914000100011a010f0f00aa00280000000000b9";
const CHROMIUM = "/usr/bin/chromium";


async function connectSwitch2(page) {
  await page.evaluate(() => {
    window.__connected = null;
    window.vorpinHost.invoke("rig_connect", { deviceType: "switch2" }).then((v) => (window.__connected = v));
  });
  await page.waitForSelector(".ble-picker-row", { timeout: 30000 });
  await page.click(".ble-picker-row");
  await page.waitForFunction(() => window.__connected === true, { timeout: 30000 });
}

async function rigFrames(page) {
  const { value } = await invoke(page, "sim_state");
  return value.rigs.find((r) => r.deviceId === SWITCH2).frames;
}

test("a command over HTTP reaches the simulated rig, shows its notice, and /state follows the rig; the overlay shows it", async () => {
  const dataDir = freshDataDir();
  // Social on and the local switch stored on: the local side starts with the app.
  writeFileSync(
    path.join(dataDir, "store.json"),
    JSON.stringify({ switch2_social_enabled: "1", switch2_local_enabled: "1" }),
  );
  const port = await freePort();
  const api = `http://127.0.0.1:${port}`;
  const getState = async () => (await fetch(`${api}/state?local=1`)).json();
  try {
    await withApp({ dataDir, args: ["--local-port", String(port)] }, async ({ page }) => {
      const first = await waitFor(getState, "the local server");
      assert.equal(first.online, true);
      assert.equal(first.state.connected, false);
      const token = JSON.parse(readFileSync(path.join(dataDir, "store.json"), "utf8")).local_api_token;
      assert.match(token, /^[a-z]{3}_[A-HJ-NP-Za-km-z2-9]{24}$/);

      await connectSwitch2(page);
      await waitFor(async () => {
        const { state } = await getState();
        return state.connected && state.rig === "Switch 2" && state.profile === 1;
      }, "/state to show the connected rig");

      const answer = await fetch(`${api}/command`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ token, action: "set_brightness", args: { value: 40 } }),
      });
      assert.equal(answer.status, 200);
      const outcome = await answer.json();
      assert.equal(outcome.ok, true, JSON.stringify(outcome));
      assert.equal(outcome.result.brightness, 40);
      await waitFor(async () => (await rigFrames(page)).includes(BRIGHTNESS_40), "the exact brightness frame");
      await page.waitForFunction(
        () => document.querySelector(".remote-notice")?.textContent === "Local set brightness to 40%",
        { timeout: 10000 },
      );

      const refused = await fetch(`${api}/command`, {
        method: "POST",
        body: JSON.stringify({ token: `${token}x`, action: "start" }),
      });
      assert.equal(refused.status, 401);

      // The rig heats on its own clock; /state follows it.
      const started = await fetch(`${api}/command`, {
        method: "POST",
        body: JSON.stringify({ token, action: "start" }),
      }).then((r) => r.json());
      assert.equal(started.ok, true, JSON.stringify(started));
      const rigTemp = async () => (await invoke(page, "sim_state")).value.rigs.find((r) => r.deviceId === SWITCH2).temperature;
      const before = await rigTemp();
      await waitFor(async () => {
        const { state } = await getState();
        return state.heating && state.countdown > 0 && state.temperature > before + 20;
      }, "/state to follow the heating rig", 60000);

      // The overlay, in a real browser engine, reads the same state from its file.
      const browser = await puppeteer.launch({ executablePath: CHROMIUM, args: ["--no-sandbox", "--headless=new"] });
      try {
        const overlay = await browser.newPage();
        const file = pathToFileURL(path.join(repoRoot, "examples", "obs-overlay.html"));
        await overlay.goto(`${file}?port=${port}`);
        await overlay.waitForFunction(
          () => /^\d+°F$/.test(document.getElementById("temp").textContent) && document.getElementById("badge").textContent === "HEATING",
          { timeout: 10000 },
        );
        assert.equal(await overlay.$eval("#battery", (e) => e.textContent.endsWith("%")), true);

        const unused = await freePort();
        await overlay.goto(`${file}?port=${unused}`);
        await overlay.waitForFunction(
          () => document.getElementById("message").textContent === "Vorpin Switch Controller is not running",
          { timeout: 10000 },
        );
      } finally {
        await browser.close();
      }
    });
    // Closing the app publishes the local side as off on the way out; the port is free again.
    await waitFor(async () => {
      try {
        await fetch(`${api}/state`);
        return false;
      } catch {
        return true;
      }
    }, "the server to close with the app");
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
