// Claimed rigs through the window against the backend stand-in: connecting a simulated rig asks
// to claim it, "Yes" puts it on the profile with its sessions and time, the Rigs & Sync tab
// lists both rigs, explains an upload the backend refuses, fixes the stats from the rig and
// sends it up on demand. Every screen passes axe-core in both window shapes;
// SOCIAL_SCREENSHOTS=<dir> keeps a picture of each.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { connectThroughChooser, pickFirstRow, waitFor, withApp } from "./harness.mjs";
import { clickByName } from "./sheets.mjs";
import { checkInBothShapes, clickButton, LONG, openRigsTab, turnOnSocial } from "./socialScreens.mjs";
import { startStandIn } from "./standin.mjs";

const waitForText = (page, selector, words) =>
  page.waitForFunction((s, w) => document.querySelector(s)?.innerText.includes(w), LONG, selector, words);

async function closeSocial(page) {
  await page.click("button[aria-label='Back to controller']");
  await page.waitForFunction(() => !document.querySelector(".social-view"), LONG);
}

// The rigs list as loaded when the tab opens, once every claimed rig's upload has ended (an
// upload still running when the list loads shows as "never synced" there).
async function rowsOnceSynced(page, count) {
  return waitFor(async () => {
    await openRigsTab(page);
    await page.waitForFunction((n) => document.querySelectorAll(".rig-row").length === n, LONG, count);
    const lines = await page.$$eval(".rig-row", (rows) => rows.map((r) => r.innerText));
    if (lines.every((line) => line.includes("synced just now"))) return lines;
    await closeSocial(page);
    return false;
  }, "the uploads after the claims");
}

async function claimConnectedRig(page, name) {
  await waitForText(page, ".claim-dialog", "Is this your rig?");
  await waitForText(page, ".claim-dialog", name);
  await clickButton(page, "Yes");
  await page.waitForFunction(() => !document.querySelector(".claim-dialog"), LONG);
}

// An operator's write that makes the stored totals larger than the rig's own, as after a reset
// of the rig: the next upload is one the backend refuses.
async function raiseStoredTotals(standIn) {
  const answer = await fetch(`${standIn.url}/rest/v1/device_stats?total_cycles=gte.0`, {
    method: "PATCH",
    headers: {
      apikey: standIn.serviceKey,
      Authorization: `Bearer ${standIn.serviceKey}`,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({ total_cycles: 60000 }),
  });
  assert.ok(answer.ok, await answer.text());
}

let standIn;
before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.stop();
});

test("rigs are asked about, claimed, listed, refused, fixed and sent up on demand", async () => {
  await withApp({ env: standIn.env, keyring: true }, async ({ page }) => {
    await turnOnSocial(page);
    await openRigsTab(page);
    await waitForText(page, ".social-view", "Nothing here yet. Connect a rig and it appears after the first sync.");
    await waitForText(page, ".social-view", "Connect a rig first");
    await checkInBothShapes(page, "rigs-none");
    await closeSocial(page);

    await connectThroughChooser(page);
    await waitForText(page, ".claim-dialog", "Yes adds its sessions to your stats.");
    await checkInBothShapes(page, "claim-question");
    await claimConnectedRig(page, "Switch 2");
    await rowsOnceSynced(page, 1);
    await closeSocial(page);
    await clickByName(page, "Disconnect");
    await page.waitForFunction(() => !document.querySelector(".fire-btn"), LONG);
    await clickButton(page, "Switch Go");
    await pickFirstRow(page);
    await claimConnectedRig(page, "Switch Go");

    for (const line of await rowsOnceSynced(page, 2)) assert.match(line, /42 cycles · 21m · synced just now/);
    await checkInBothShapes(page, "rigs-two");

    await raiseStoredTotals(standIn);
    await clickButton(page, "Update my stats and profiles");
    await waitForText(page, ".social-error", "fewer sessions or less heating time than before");
    await checkInBothShapes(page, "rigs-refused");

    // Only the connected Go's row can fix its stats.
    const fix = await page.waitForFunction(
      () => [...document.querySelectorAll(".rig-row button")].find((b) => b.textContent === "Fix stats" && !b.disabled),
      LONG,
    );
    assert.equal(await page.$$eval(".rig-row button[title='Connect this rig to fix its stats']", (b) => b.length), 1);
    await fix.click();
    await waitForText(page, ".social-view", "Stats fixed from your rig.");
    await clickButton(page, "Update my stats and profiles");
    await waitForText(page, ".social-view", "Sent up. The board will show it next time you open it.");
    await waitForText(page, ".social-view", "Wait ");
    await checkInBothShapes(page, "rigs-sent");
  });
});
