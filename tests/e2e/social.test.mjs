// Social through the window against the backend stand-in: turning it on, the code shown once
// and copied, signing out, restoring with the code typed loosely, the Account tab, deleting.
// Every pane passes axe-core in both window shapes; SOCIAL_SCREENSHOTS=<dir> keeps a picture
// of each.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { withApp } from "./harness.mjs";
import { checkInBothShapes, clickButton, LONG } from "./socialScreens.mjs";
import { startConnectionCounter, startStandIn, unconfiguredSettings } from "./standin.mjs";

const text = (page, selector) => page.$eval(selector, (e) => e.textContent.trim());
const waitForText = (page, words) =>
  page.waitForFunction((w) => document.querySelector(".social-view")?.innerText.includes(w), LONG, words);

async function openSocial(page) {
  await page.click("button[data-nav='social']");
  await page.waitForSelector(".social-view h1", LONG);
}

let standIn;
before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.stop();
});

test("while Social is off nothing reaches the backend; turning it on does", async () => {
  const backend = await startConnectionCounter();
  try {
    await withApp({ env: backend.env, keyring: true }, async ({ page }) => {
      await openSocial(page);
      await waitForText(page, "Off by default");
      await clickButton(page, "I already have a recovery code");
      await page.waitForSelector(".code-field", LONG);
      await page.type(".code-field", "abcde fghjk");
      await clickButton(page, "Back");
      await page.click("button[aria-label='Back to controller']");
      await page.waitForFunction(() => !document.querySelector(".social-view"));
      await openSocial(page);
      await waitForText(page, "Off by default");
      assert.equal(backend.connections(), 0);

      await clickButton(page, "Turn on Social");
      // The listener hangs up: a clear text, the gate again, and the button back for a retry.
      await page.waitForSelector(".social-error", LONG);
      assert.ok(backend.connections() > 0);
      await page.waitForSelector("::-p-aria([name='Turn on Social'][role='button'])", LONG);
    });
  } finally {
    await backend.stop();
  }
});

test("without an anonymous key the view says what is missing", async () => {
  const settings = unconfiguredSettings();
  try {
    await withApp({ env: settings.env, keyring: true }, async ({ page }) => {
      await openSocial(page);
      await waitForText(page, "Not configured");
      assert.equal(await page.$(".social-view button:not(.social-close)"), null);
      await checkInBothShapes(page, "not-configured");
    });
  } finally {
    settings.stop();
  }
});

test("turn on, keep the code, sign out, restore with the code typed loosely, delete", async () => {
  await withApp({ env: standIn.env, keyring: true }, async ({ page }) => {
    await openSocial(page);
    await waitForText(page, "Off by default");
    await checkInBothShapes(page, "gate");

    await clickButton(page, "Turn on Social");
    await waitForText(page, "Save this code");
    const code = await text(page, ".recovery-code-large");
    assert.match(code, /^[2-9A-HJKMNP-Z]{5}(-[2-9A-HJKMNP-Z]{5}){3}$/);
    await checkInBothShapes(page, "show-code");
    await clickButton(page, "Copy code");
    await page.waitForSelector("::-p-aria([name='Copied'][role='button'])", LONG);
    await clickButton(page, "I've saved it");
    await page.waitForSelector("::-p-aria([name='Leaderboard'][role='tab'][selected])", LONG);
    await checkInBothShapes(page, "leaderboard");

    // The Account tab: the name rules as typed, a request, the hidden code.
    await page.click("::-p-aria([name='Profile'][role='tab'])");
    await waitForText(page, "Names are reviewed by hand before they show up anywhere.");
    const anonymous = await text(page, ".profile-title");
    assert.match(anonymous, /^Anonymous #\d+$/);
    assert.equal(await text(page, ".recovery-code"), "•••••-•••••-•••••-•••••");
    await checkInBothShapes(page, "account");
    await page.type(".name-field", "Da");
    await waitForText(page, "3 to 20 characters.");
    await page.type(".name-field", "b  x");
    await waitForText(page, "No double spaces.");
    await page.$eval(".name-field", (f) => (f.value = ""));
    await page.type(".name-field", "Dabster");
    await clickButton(page, "Request");
    await waitForText(page, "Sent for review.");
    await waitForText(page, `“Dabster” is waiting for review. You'll keep showing as ${anonymous} until it's approved.`);
    assert.equal(await page.$eval(".name-field", (f) => f.value), "");
    await clickButton(page, "Show");
    await page.waitForFunction((c) => document.querySelector(".recovery-code")?.textContent === c, LONG, code);
    await clickButton(page, "Hide");

    // Profiles no longer shared: the two name choices lock, their values stay.
    await page.click("::-p-aria([name='Let friends see my device profiles'][role='checkbox'])");
    await page.waitForFunction(
      () => document.querySelector("input[type=checkbox]:disabled") !== null,
      LONG,
    );
    for (const section of ["Rigs & Sync", "Friends"]) {
      await page.click(`::-p-aria([name='${section}'][role='tab'])`);
      await page.waitForSelector(".social-empty", LONG);
    }
    await checkInBothShapes(page, "profile-empty-section");
    await page.click("::-p-aria([name='Account'][role='tab'])");

    await clickButton(page, "Sign out this device");
    await waitForText(page, "Off by default");

    // Restore with small letters and spaces: the field shows the canonical form as typed.
    await clickButton(page, "I already have a recovery code");
    await waitForText(page, "Enter your recovery code");
    const loose = code.toLowerCase().replaceAll("-", " ");
    await page.type(".code-field", loose.slice(0, 18));
    assert.equal(await page.$eval("button[type=submit]", (b) => b.disabled), true);
    await page.type(".code-field", loose.slice(18));
    await page.waitForFunction((c) => document.querySelector(".code-field")?.value === c, LONG, code);
    await checkInBothShapes(page, "restore");
    await clickButton(page, "Sign in");
    await page.waitForSelector("::-p-aria([name='Leaderboard'][role='tab'])", LONG);

    // A backend that stops answering: the check shows, then ends at the gate within the
    // request's time limit; once it answers again the account is there.
    await page.click("button[aria-label='Back to controller']");
    standIn.pause();
    try {
      await openSocial(page);
      await waitForText(page, "Checking your account…");
      await checkInBothShapes(page, "checking");
      await page.waitForFunction(() => document.querySelector(".social-view")?.innerText.includes("Off by default"), {
        timeout: 20000,
      });
    } finally {
      standIn.resume();
    }
    await page.click("button[aria-label='Back to controller']");
    await openSocial(page);
    await page.waitForSelector("::-p-aria([name='Leaderboard'][role='tab'])", LONG);

    // Delete asks first, then erases; the code no longer signs in.
    await page.click("::-p-aria([name='Profile'][role='tab'])");
    await clickButton(page, "Delete my account");
    await waitForText(page, "It cannot be undone.");
    await checkInBothShapes(page, "delete");
    await clickButton(page, "Yes, delete everything");
    await waitForText(page, "Off by default");
    await clickButton(page, "I already have a recovery code");
    await page.waitForSelector(".code-field", LONG);
    await page.type(".code-field", code);
    await clickButton(page, "Sign in");
    await waitForText(page, "No account for that code. Check it and try again.");
  });
});
