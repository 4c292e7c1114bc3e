// Friends through the window against the backend stand-in: a second account made by the test
// publishes a rig; the user adds it by code, it accepts, the user opens its rigs and copies a
// profile onto the simulated rig (read back from the rig), and both show on the friends board.
// Every screen passes axe-core in both window shapes; SOCIAL_SCREENSHOTS=<dir> keeps a picture
// of each.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { connectThroughChooser, invoke, simRig, withApp } from "./harness.mjs";
import { checkInBothShapes as checkScreen, clickButton, LONG, turnOnSocial } from "./socialScreens.mjs";
import { startStandIn } from "./standin.mjs";

/** Another person, signed up straight against the stand-in's Auth and REST routes. */
async function otherPerson(settingsFile) {
  const { url, anon_key: anonKey } = JSON.parse(readFileSync(settingsFile, "utf8"));
  const email = `f${crypto.randomBytes(8).toString("hex")}@users.test.example`;
  const password = crypto.randomBytes(12).toString("hex");
  const send = async (method, route, body, token) => {
    const res = await fetch(`${url}${route}`, {
      method,
      headers: { apikey: anonKey, Authorization: `Bearer ${token ?? anonKey}`, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${route}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  const session = await send("POST", "/auth/v1/signup", { email, password });
  const token = session.access_token;
  const id = session.user.id;
  const post = (route, body) => send("POST", route, body, token);
  await post("/rest/v1/profiles", { id });
  const rpc = (name, args = {}) => post(`/rest/v1/rpc/${name}`, args);
  return {
    id,
    rpc,
    code: await rpc("my_friend_code"),
    /** A claimed Switch Go with the given share code and totals, and a name for one profile. */
    async publishRig(shareCode, name) {
      const deviceId = await rpc("match_device", { p_serial_key: "e2e-friend", p_name_key: null, p_type: "switchgo" });
      const changes = { share_code: shareCode, profiles_updated_at: new Date().toISOString() };
      await send("PATCH", `/rest/v1/devices?id=eq.${deviceId}`, changes, token);
      await post("/rest/v1/device_stats", { device_id: deviceId, total_cycles: 77, most_in_day: 3, charge_cycles: 2, total_seconds: 4000 });
      await rpc("set_profile_name", { p_device: deviceId, p_slot: 2, p_name: name });
    },
  };
}

const waitForText = (page, selector, words) =>
  page.waitForFunction((s, w) => document.querySelector(s)?.innerText.includes(w), LONG, selector, words);

// Presses a tab (by its accessible name) once it shows.
async function clickTab(page, name) {
  await (await page.waitForSelector(`::-p-aria([name="${name}"][role="tab"])`, LONG)).click();
}

let standIn;
before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.stop();
});

test("a friend added by code shares a rig whose profile is copied onto ours, and both are on the board", async () => {
  const friend = await otherPerson(standIn.settingsFile);
  await withApp({ env: standIn.env, keyring: true }, async ({ page }) => {
    // The friend's rig: a Hill profile in slot 2, its totals on the boards.
    const shared = await invoke(page, "share_encode", {
      profiles: [null, { temperature: 455, holdTime: 40, modeIdx: 4 }, null, null, null],
    });
    await friend.publishRig(shared.value, "Slow <b>hill</b>");

    await turnOnSocial(page);
    await page.click("button[data-nav='social']");
    await clickTab(page, "Profile");
    await clickTab(page, "Friends");
    await waitForText(page, ".social-view", "Nobody yet. Swap codes with someone.");
    const field = await page.waitForSelector("::-p-aria([name='Friend code'])", LONG);
    await field.type(friend.code.toLowerCase());
    await clickButton(page, "Add");
    await waitForText(page, ".social-view", "Request sent to Anonymous #");
    await waitForText(page, ".social-view", "Sent (1)");
    await checkScreen(page, "friends-sent");

    const [incoming] = (await friend.rpc("list_friends")).filter((r) => r.direction === "incoming");
    await friend.rpc("accept_friend", { p_requester: incoming.other_id });
    await clickButton(page, "Refresh"); // once the wait after the last reload is over
    await waitForText(page, ".social-view", "Friends (1)");
    await checkScreen(page, "friends-one");

    await connectThroughChooserFromSocial(page);
    await page.click("button[data-nav='social']");
    await clickTab(page, "Profile");
    await clickTab(page, "Friends");
    await clickButton(page, "Profiles");
    await waitForText(page, ".friend-rigs", "'s rigs");
    await waitForText(page, ".friend-rigs", "77 cycles · 1h 6m");
    await waitForText(page, ".friend-rigs", "This is a Switch Go and you're on a Switch 2.");
    await waitForText(page, ".friend-rigs", "Slow <b>hill</b>");
    assert.equal(await page.$(".friend-rigs b"), null, "a friend's name is text, never markup");
    await waitForText(page, ".friend-rigs", "455°F · 40s · Hill");
    await checkScreen(page, "friend-rigs");

    await clickButton(page, "Copy");
    await clickButton(page, "Profile 4");
    await waitForText(page, ".friend-rigs", "Copied");
    const rig = (await simRig(page)).profiles;
    assert.deepEqual({ tempF: rig[3].tempF, mode: rig[3].mode, holdSecs: rig[3].holdSecs }, { tempF: 455, mode: 225, holdSecs: 40 });

    await clickButton(page, "← Back");
    await clickTab(page, "Leaderboard");
    await clickTab(page, "Friends");
    await page.waitForFunction(() => document.querySelectorAll(".social-board-row").length === 2, LONG);
    assert.equal(await page.$$eval(".social-board-me", (rows) => rows.length), 1);
    await waitForText(page, ".social-board-list", "77 cycles");
    await checkScreen(page, "board-friends");
  });
});

/** Back to the controller, the simulated Switch 2 linked and claimed, as a person does it. */
async function connectThroughChooserFromSocial(page) {
  await page.click("button[aria-label='Back to controller']");
  await connectThroughChooser(page);
  // The question comes on its own once the rig has said who it is; the Sync button asks it too.
  const asked = await page
    .waitForFunction(() => document.querySelector(".claim-dialog")?.innerText.includes("Is this your rig?"), {
      timeout: 10000,
    })
    .then(() => true, () => false);
  if (!asked) {
    await page.click("button[data-nav='social']");
    await clickTab(page, "Profile");
    await clickTab(page, "Rigs & Sync");
    await clickButton(page, "Update my stats and profiles");
    await waitForText(page, ".claim-dialog", "Is this your rig?");
  }
  await clickButton(page, "Yes");
  await page.waitForFunction(() => !document.querySelector(".claim-dialog"), LONG);
}
