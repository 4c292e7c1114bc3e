import { connectThroughChooser, simRig } from "./harness.mjs";

// Helpers for the sheets' tests: the newest settings frame, opening and closing sheets, and
// clicking by accessible name.
export const LONG = { timeout: 30000 };

// The payload bytes of the newest 0xB9 settings frame the simulated rig received.
export async function lastSettings(page) {
  const frames = (await simRig(page)).frames.filter((f) => f.startsWith("b914"));
  const hex = frames.at(-1) ?? "";
  return {
    count: frames.length,
    lightMode: parseInt(hex.slice(12, 14), 16),
    autoShutOff: parseInt(hex.slice(16, 18), 16),
    haptic: hex.slice(22, 24),
    brightness: parseInt(hex.slice(26, 28), 16),
  };
}

export async function openSheet(page, name) {
  await (await page.waitForSelector(`[data-sheet-toggle="${name}"]`, LONG)).click();
  await page.waitForSelector(".sheet", LONG);
  // Clicks land where the controls stay: after the sheet has slid in.
  await page.waitForFunction(() => document.querySelector(".sheet")?.getAnimations({ subtree: true }).length === 0, LONG);
}

export async function closeSheet(page) {
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.querySelector(".sheet"), LONG);
}

export async function clickByName(page, name, role = "button") {
  await (await page.waitForSelector(`::-p-aria(${name}[role="${role}"])`, LONG)).click();
}

export const hasText = (page, text, timeout = 30000) =>
  page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);

export async function reconnect(page) {
  await clickByName(page, "Disconnect");
  await page.waitForFunction(() => !document.querySelector(".fire-btn"), LONG);
  await connectThroughChooser(page);
}

// The share code's mode index of each heat-mode byte the simulated rig reports.
export const SHARE_INDEX = { 161: 0, 177: 1, 193: 2, 209: 3, 225: 4, 241: 5 };

export async function openShare(page) {
  await (await page.waitForSelector('::-p-aria(Share profiles[role="button"])', LONG)).click();
  await page.waitForSelector('::-p-aria(Share profiles[role="dialog"])', LONG);
}
