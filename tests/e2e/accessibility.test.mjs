import { test } from "node:test";
import { expectAccessible } from "./axe.mjs";
import { connectThroughChooser, invoke, SWITCH2, withApp } from "./harness.mjs";
import { clickByName, closeSheet, LONG, openShare, openSheet } from "./sheets.mjs";

const closeDialog = (page) =>
  page.keyboard.press("Escape").then(() => page.waitForFunction(() => !document.querySelector(".dialog-overlay"), LONG));

// Every screen, sheet and dialog as a person meets them, checked by axe-core.
test("every screen, sheet and dialog passes the accessibility checker", async () => {
  await withApp({}, async ({ page }) => {
    await page.waitForSelector('::-p-aria(Switch 2[role="button"])', LONG);
    await expectAccessible(page, "connect screen");

    await connectThroughChooser(page);
    await page.waitForSelector(".fire-btn", LONG);
    await page.waitForFunction(() => !document.querySelector(".loading-overlay"), LONG);
    await expectAccessible(page, "control screen");

    for (const sheet of ["settings", "lights", "stats"]) {
      await openSheet(page, sheet);
      await expectAccessible(page, `${sheet} sheet`);
      if (sheet === "settings") {
        await clickByName(page, "Open");
        await page.waitForSelector('::-p-aria(Cleaning assist[role="dialog"])', LONG);
        await expectAccessible(page, "cleaning dialog");
        await closeDialog(page);
        await clickByName(page, "Auto connect info");
        await page.waitForSelector(".dialog-overlay", LONG);
        await expectAccessible(page, "auto connect information dialog");
        await closeDialog(page);
      }
      await closeSheet(page);
    }

    await openShare(page);
    await expectAccessible(page, "share dialog, export");
    await clickByName(page, "Import", "tab");
    await page.type('::-p-aria(Profile code[role="textbox"])', "ZB4AAAAAAAAAAAAA");
    await clickByName(page, "Preview");
    await page.waitForSelector('::-p-aria(Import[role="button"])', LONG);
    await expectAccessible(page, "share dialog, import preview");
    await closeDialog(page);

    await invoke(page, "sim_set", { deviceId: SWITCH2, battery: 30 });
    await invoke(page, "sim_set", { deviceId: SWITCH2, battery: 12 });
    await page.waitForSelector('::-p-aria(Low battery[role="dialog"])', LONG);
    await expectAccessible(page, "low-battery dialog");
  });
});
