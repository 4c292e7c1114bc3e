// The Remote access section through the window against the backend stand-in, and the cloud
// remote API end to end: a key made in the window sends a command with curl to "rig-api", the
// application takes it from the queue, the simulated rig gets the exact frame and the command
// comes back done. Scopes, a revoked key, the cloud switch off and a closed application are
// refused by the function. Every state of the section passes axe-core in both window shapes;
// REMOTE_SCREENSHOTS=<dir> keeps a picture of each.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { accessibilityProblems } from "./accessibility.mjs";
import {
  connectThroughChooser,
  freePort,
  freshDataDir,
  mainWindowId,
  run,
  simRig,
  waitFor,
  withApp,
} from "./harness.mjs";
import { startStandIn } from "./standin.mjs";

const SHAPES = [
  ["portrait", 460, 900],
  ["landscape", 900, 560],
];
const LONG = { timeout: 30000 };
// The simulated rig's settings frame with brightness 40 (see automation.test.mjs).
const BRIGHTNESS_40 = "b914000100011a010f0f00aa00280000000000b9";
const BRIGHTNESS_10 = "b914000100011a010f0f00aa000a0000000000b9";

// `shown`: the part of the section scrolled into view for the picture.
async function checkSection(page, name, shown) {
  const window = await mainWindowId();
  for (const [shape, width, height] of SHAPES) {
    await run("xdotool", ["windowsize", window, String(width), String(height)]);
    await page.waitForFunction((w, h) => innerWidth === w && innerHeight === h, LONG, width, height);
    assert.deepEqual(await accessibilityProblems(page), [], `${name}, ${shape}`);
    if (process.env.REMOTE_SCREENSHOTS) {
      if (shown) await page.$eval(shown, (e) => e.scrollIntoView({ block: "center" }));
      mkdirSync(process.env.REMOTE_SCREENSHOTS, { recursive: true });
      await page.screenshot({ path: path.join(process.env.REMOTE_SCREENSHOTS, `${name}-${shape}.png`), fullPage: true });
    }
  }
}

const sectionText = (page, words) =>
  page.waitForFunction((w) => document.querySelector(".remote-access")?.innerText.includes(w), LONG, words);

async function clickButton(page, name) {
  const button = await page.waitForSelector(`::-p-aria([name="${name}"][role="button"])`, LONG);
  await page.waitForFunction((b) => !b.disabled, LONG, button);
  await button.click();
}

async function setSwitch(page, name, on) {
  const selector = `::-p-aria([name="${name}"][role="switch"])`;
  const sw = await page.waitForSelector(selector, LONG);
  await page.waitForFunction((s) => !s.disabled, LONG, sw);
  await sw.click();
  await page.waitForFunction(
    (n, v) => [...document.querySelectorAll("[role=switch]")].some((s) => s.ariaLabel === n && s.ariaChecked === String(v)),
    LONG,
    name,
    on,
  );
}

// The tabs sit at the top of the view, under the device bar in some window shapes: clicked in the page.
async function clickTab(page, name) {
  const tab = await page.waitForSelector(`::-p-aria([name="${name}"][role="tab"])`, LONG);
  await tab.evaluate((t) => t.click());
}

// This test is not about claiming rigs: the question "Is this your rig?", which comes on its own
// once Social is on with a rig connected, is answered "never ask" whenever it shows, so that it
// never covers the section.
async function neverAskAboutRigs(page) {
  await page.evaluate(() => {
    const answer = () => {
      const never = document.querySelector(".claim-dialog .claim-secondary button:last-child");
      if (never && !never.disabled) never.click();
    };
    new MutationObserver(answer).observe(document.body, { childList: true, subtree: true, attributes: true });
  });
}

async function openAdvanced(page) {
  // The rig question can come up at any moment once Social is on; a press on the navigation while
  // it shows lands on its backdrop, so press again once it has been answered.
  await page.waitForFunction(
    () => {
      if (document.querySelector(".social-view h1")) return true;
      if (!document.querySelector(".claim-dialog")) document.querySelector("button[data-nav='social']")?.click();
      return false;
    },
    { ...LONG, polling: 250 },
  );
  await clickTab(page, "Profile");
  await clickTab(page, "Advanced");
  await sectionText(page, "Not for most people");
}

async function makeKey(page, name, scopeLabel, picture) {
  await page.type("input[aria-label='Key name']", name);
  await page.click(`::-p-aria([name="${scopeLabel}"][role="radio"])`);
  await clickButton(page, "Make key");
  await sectionText(page, `Your key for ${name}. Copy it now, it won't be shown again.`);
  const key = await page.$eval("code.remote-new-key-text", (e) => e.textContent);
  if (picture) await checkSection(page, picture, "code.remote-new-key-text");
  await clickButton(page, "Done");
  await page.waitForFunction(() => !document.querySelector("code.remote-new-key-text"), LONG);
  return key;
}

/** A call to the remote API with curl, as outside software makes it: { status, body }. */
async function curl(url, key, body) {
  const args = ["-s", "-w", "\\n%{http_code}", "-H", `Authorization: Bearer ${key}`];
  if (body) args.push("-X", "POST", "-H", "Content-Type: application/json", "-d", JSON.stringify(body));
  const { stdout } = await run("curl", [...args, url]);
  const at = stdout.lastIndexOf("\n");
  return { status: Number(stdout.slice(at + 1)), body: JSON.parse(stdout.slice(0, at)) };
}

let standIn;
before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.stop();
});

test("both ways of control from the Remote access section, and what the remote API refuses", async () => {
  const localPort = await freePort();
  const api = `${standIn.url}/functions/v1/rig-api`;
  // Kept for the second opening: the switches and the acknowledgement stay stored.
  const dataDir = freshDataDir();
  const options = { env: standIn.env, keyring: true, dataDir, args: ["--local-port", String(localPort)] };
  let settingsKey;
  let code;
  try {
    await withApp(options, async ({ page }) => {
      await neverAskAboutRigs(page);
      await connectThroughChooser(page);
      await page.click("button[data-nav='social']");
      await clickButton(page, "Turn on Social");
      code = await (await page.waitForSelector(".recovery-code-large", LONG)).evaluate((e) => e.textContent);
      await clickButton(page, "I've saved it");
      await page.waitForSelector("::-p-aria([name='Leaderboard'][role='tab'][selected])", LONG);
      // Leaving the view makes the application read Social's state again.
      await page.$eval("button[aria-label='Back to controller']", (b) => b.click());
      await page.waitForFunction(() => !document.querySelector(".social-view"), LONG);
      await openAdvanced(page);
      assert.equal(await page.$eval("[role=switch][aria-label=Local]", (s) => s.disabled), true);
      await checkSection(page, "remote-off");

      // Local: the token shown in the section sends a command.
      await page.click("::-p-aria([name=\"I understand, and I'm responsible for what my keys do\"][role='checkbox'])");
      await setSwitch(page, "Local", true);
      const token = await page.$eval("code.remote-token", (e) => e.textContent);
      const local = await fetch(`http://127.0.0.1:${localPort}/command`, {
        method: "POST",
        body: JSON.stringify({ token, action: "stop" }),
      }).then((r) => r.json());
      assert.equal(local.ok, true, JSON.stringify(local));
      assert.equal(local.result.already, true);
      await sectionText(page, "1 / ∞");

      // Cloud: a settings key, shown once, sends a command that reaches the rig and comes back done.
      await setSwitch(page, "Cloud", true);
      settingsKey = await makeKey(page, "Home Assistant", "Settings", "remote-new-key");
      assert.match(settingsKey, /^vrk_[A-HJ-NP-Za-km-z2-9]{32}$/);
      const done = await curl(`${api}/v1/command`, settingsKey, { action: "set_brightness", args: { value: 40 } });
      assert.equal(done.status, 200, JSON.stringify(done.body));
      assert.equal(done.body.ok, true);
      assert.equal(done.body.result.brightness, 40);
      assert.ok((await simRig(page)).frames.includes(BRIGHTNESS_40), "the exact brightness frame");
      await page.waitForFunction(
        () => document.querySelector(".remote-notice")?.textContent === "Home Assistant set brightness to 40%",
        LONG,
      );

      // Only a Fire key may start a session.
      const start = await curl(`${api}/v1/command`, settingsKey, { action: "start" });
      assert.equal(start.status, 403, JSON.stringify(start.body));
      assert.equal((await simRig(page)).heating, false);

      // A read key reads the state and sends nothing.
      const readKey = await makeKey(page, "Overlay", "Read only");
      const state = await curl(`${api}/v1/state`, readKey);
      assert.equal(state.status, 200, JSON.stringify(state.body));
      assert.equal(state.body.state.brightness, 40);
      const readCommand = await curl(`${api}/v1/command`, readKey, { action: "set_brightness", args: { value: 10 } });
      assert.equal(readCommand.status, 403);
      await checkSection(page, "remote-keys", ".remote-key");

      await clickButton(page, "Refresh");
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll(".remote-command")].some(
            (row) => row.innerText.includes("Home Assistant set brightness to 40%") && row.innerText.includes("Done"),
          ),
        LONG,
      );
      await checkSection(page, "remote-recent", ".remote-command");

      // Deleting a key asks first; the key is refused at once afterwards.
      await clickButton(page, "Delete Overlay");
      await clickButton(page, "Keep");
      await clickButton(page, "Delete Overlay");
      // The confirmation comes with the section's next state: wait for it, then confirm.
      await (await page.waitForSelector(".remote-key .btn-danger", LONG)).click();
      await page.waitForFunction(() => !document.querySelector(".remote-keys")?.innerText.includes("Overlay"), LONG);
      assert.equal((await curl(`${api}/v1/state`, readKey)).status, 401);

      // The cloud switch off: the function refuses the remaining key.
      await setSwitch(page, "Cloud", false);
      await waitFor(
        async () => (await curl(`${api}/v1/command`, settingsKey, { action: "stop" })).status === 403,
        "the function to refuse once the cloud switch is off",
      );
      await setSwitch(page, "Cloud", true);

      // Unticking the acknowledgement turns both switches off.
      await page.click("::-p-aria([name=\"I understand, and I'm responsible for what my keys do\"][role='checkbox'])");
      await page.waitForFunction(
        () => [...document.querySelectorAll("[role=switch]")].every((s) => s.ariaChecked === "false" && s.disabled),
        LONG,
      );
      await page.click("::-p-aria([name=\"I understand, and I'm responsible for what my keys do\"][role='checkbox'])");
      await setSwitch(page, "Cloud", true);
      await waitFor(
        async () => (await curl(`${api}/v1/state`, settingsKey)).status === 200,
        "the state to be published again",
      );
    });

    // The application is closed: a command is never taken and ends expired.
    const late = await curl(`${api}/v1/command`, settingsKey, { action: "set_brightness", args: { value: 10 } });
    assert.equal(late.status, 504, JSON.stringify(late.body));
    assert.match(late.body.error, /didn't take the command in time/);

    // Opened again and signed in with the recovery code: the command shows as missed and never
    // reaches the rig.
    await withApp(options, async ({ page }) => {
      await neverAskAboutRigs(page);
      await connectThroughChooser(page);
      await page.click("button[data-nav='social']");
      await clickButton(page, "I already have a recovery code");
      await page.type(".code-field", code);
      await clickButton(page, "Sign in");
      await page.waitForSelector("::-p-aria([name='Leaderboard'][role='tab'])", LONG);
      await page.$eval("button[aria-label='Back to controller']", (b) => b.click());
      await page.waitForFunction(() => !document.querySelector(".social-view"), LONG);
      await waitFor(
        async () => (await curl(`${api}/v1/state`, settingsKey)).status === 200,
        "the cloud side to publish after signing in",
      );
      await openAdvanced(page);
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll(".remote-command")].some(
            (row) => row.innerText.includes("Home Assistant set brightness to 10%") && row.innerText.includes("Missed"),
          ),
        LONG,
      );
      const state = await curl(`${api}/v1/state`, settingsKey);
      assert.notEqual(state.body.state.brightness, 10);
      assert.ok(!(await simRig(page)).frames.includes(BRIGHTNESS_10), "the missed command never ran");
    });
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
