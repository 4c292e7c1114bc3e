// Claimed rigs through the window against the backend stand-in: connecting the simulated rig
// asks to claim it, "Yes" puts it on the profile with its sessions and time, the Rigs & Sync tab
// lists it and sends it up on demand. Every screen passes axe-core in both window shapes;
// SOCIAL_SCREENSHOTS=<dir> keeps a picture of each.
import { after, before, test } from "node:test";
import { connectThroughChooser } from "./harness.mjs";
import { checkScreen, clickButton, LONG, waitForText } from "./socialChecks.mjs";
import { startStandIn } from "./standin.mjs";

let standIn;
before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.stop();
});

test("a new rig is asked about, claimed, listed and sent up on demand", async () => {
  await withApp({ env: standIn.env, keyring: true }, async ({ page }) => {
    await page.click("button[data-nav='social']");
    await clickButton(page, "Turn on Social");
    await clickButton(page, "I've saved it");
    await page.click("::-p-aria([name='Profile'][role='tab'])");
    await page.click("::-p-aria([name='Rigs & Sync'][role='tab'])");
    await waitForText(page, ".social-view", "Nothing here yet. Connect a rig and it appears after the first sync.");
    await waitForText(page, ".social-view", "Connect a rig first");
    await checkScreen(page, "rigs-none");
    await page.click("button[aria-label='Back to controller']");

    await connectThroughChooser(page);
    await waitForText(page, ".claim-dialog", "Is this your rig?");
    await waitForText(page, ".claim-dialog", "Yes adds its sessions to your stats.");
    await checkScreen(page, "claim-question");
    await clickButton(page, "Yes");
    await page.waitForFunction(() => !document.querySelector(".claim-dialog"), LONG);

    await page.click("button[data-nav='social']");
    await page.click("::-p-aria([name='Profile'][role='tab'])");
    await page.click("::-p-aria([name='Rigs & Sync'][role='tab'])");
    await page.waitForSelector(".rig-row", LONG);
    await waitForText(page, ".rig-row", "42 cycles · 21m · synced just now");
    await checkScreen(page, "rigs-one");
    await clickButton(page, "Update my stats and profiles");
    await waitForText(page, ".social-view", "Sent up. The board will show it next time you open it.");
    await waitForText(page, ".social-view", "Wait ");
    await checkScreen(page, "rigs-sent");
  });
});
