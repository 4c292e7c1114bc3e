// The update offer on Linux: a loopback update server (test builds may use one) serves the
// manifest; the dialog shows what it offers and the download goes to the system's browser.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, test } from "node:test";
import { systemBrowserRecorder, waitFor, withApp } from "./harness.mjs";

const PACKAGE_URL = "https://downloads.vorpin.example/vorpin-controller_9.9.0_amd64.deb";
const LONG = { timeout: 30000 };
const DIALOG = '::-p-aria(Update available[role="dialog"])';

let manifest;
let served = 0;
const server = http.createServer((request, response) => {
  if (request.url !== "/desktop/latest.json") {
    response.writeHead(404).end();
    return;
  }
  served += 1;
  response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(manifest));
});
let origin;

before(async () => {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

function offering(version) {
  manifest = {
    version,
    notes: "Faster curves.\nFewer bugs.",
    pub_date: "2026-12-01T12:00:00Z",
    linux: { url: PACKAGE_URL },
  };
}

const dialogText = (page) => page.$eval('[role="dialog"]', (el) => el.innerText);
const dialogGone = (page) => page.waitForFunction(() => !document.querySelector('[role="dialog"]'), LONG);

// A reload shows the page anew; the offer it reads back tells whether it was kept for this run.
async function reloadAndReadOffer(page) {
  await page.reload();
  await page.waitForFunction(() => !!window.vorpinHost, LONG);
  await page.waitForFunction(() => document.body.innerText.includes("Connect your Switch"), LONG);
  return page.evaluate(() => window.vorpinHost.invoke("update_state").then((s) => s.offer));
}

test("a newer version is offered with its texts; Escape, then Later, keep it away for the run", async () => {
  offering("9.9.0");
  const env = { VORPIN_UPDATE_ORIGIN: origin };
  await withApp({ env }, async ({ page }) => {
    await page.waitForSelector(DIALOG, LONG);
    const text = await dialogText(page);
    assert.match(text, /Version 9\.9\.0 is ready to install\./);
    assert.equal(await page.$eval('[role="dialog"] strong', (el) => el.textContent), "9.9.0");
    assert.match(
      text,
      /Download the new \.deb and install it the same way as before\. Your settings carry over\./,
    );
    assert.match(text, /Faster curves\.\nFewer bugs\./);
    assert.ok(await page.$('::-p-aria(Download[role="button"])'));
    assert.ok(await page.$('::-p-aria(Later[role="button"])'));
    await page.keyboard.press("Escape");
    await dialogGone(page);
    assert.equal(await reloadAndReadOffer(page), null);
    assert.equal(await page.$('[role="dialog"]'), null);
  });
  // The next start offers it again; "Later" drops it until the start after.
  await withApp({ env }, async ({ page }) => {
    await (await page.waitForSelector('::-p-aria(Later[role="button"])', LONG)).click();
    await dialogGone(page);
    assert.equal(await reloadAndReadOffer(page), null);
  });
});

test("Download asks the system to open the package address and closes the dialog", async () => {
  offering("9.9.0");
  const recorder = systemBrowserRecorder();
  try {
    await withApp({ env: { ...recorder.env, VORPIN_UPDATE_ORIGIN: origin } }, async ({ page }) => {
      await (await page.waitForSelector('::-p-aria(Download[role="button"])', LONG)).click();
      await waitFor(() => recorder.opened().includes(PACKAGE_URL), "the system handler to receive the package");
      await dialogGone(page);
    });
  } finally {
    recorder.cleanup();
  }
});

test("an older or equal version offers nothing", async () => {
  for (const version of ["1.4.2", "1.4.2-rc1", "1.0.0"]) {
    offering(version);
    const before = served;
    await withApp({ env: { VORPIN_UPDATE_ORIGIN: origin } }, async ({ page, output }) => {
      await waitFor(() => served > before && output().includes("[update] no update:"), "the update check");
      assert.match(output(), new RegExp(`\\[update\\] no update: ${version.replace(/\./g, "\\.")} is not newer`));
      assert.equal(await page.$('[role="dialog"]'), null);
      assert.equal(await page.evaluate(() => window.vorpinHost.invoke("update_state").then((s) => s.offer)), null);
    });
  }
});
