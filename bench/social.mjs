// Social against the backend stand-in on this machine:
//   open to Account: a press on "Social" while signed in -> the signed-in view -> a press on
//                    "Profile" -> the Account tab showing the account's name and code;
//   idle memory:     the whole process tree (PSS) at rest with Social off, and with Social on
//                    and signed in (the view closed again), each in a fresh application.
// Times are taken inside the page (performance.now from the press to the DOM), so the debugger
// connection's own delay is not in them.
// Run under an X display: xvfb-run -a node bench/social.mjs [opens] [--smoke]
import { turnOnSocial } from "../tests/e2e/socialScreens.mjs";
import { startStandIn } from "../tests/e2e/standin.mjs";
import { launchKnownApp, positional, scaled } from "./knownState.mjs";
import { treePssKb } from "./processTree.mjs";
import { summary } from "./report.mjs";

const opens = Number(positional()[0] ?? scaled(30, 2));
const settleMs = scaled(8000, 500);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// In the page: press, then resolve with the time until the view shows `what` ("signedIn": the
// tab bar; "account": the Account tab with the account's name, code and choices).
function timePress(page, pressSelector, what) {
  return page.evaluate(
    (press, want) =>
      new Promise((resolve) => {
        const shown = {
          signedIn: () => !!document.querySelector(".social-tabs [role=tab][aria-selected=true]"),
          account: () =>
            (document.querySelector(".profile-title")?.textContent ?? "").startsWith("Anonymous #") &&
            !!document.querySelector(".recovery-code") &&
            !!document.querySelector(".privacy-toggle"),
        }[want];
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!shown()) return;
          observer.disconnect();
          resolve(performance.now() - start);
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        document.querySelector(press).click();
      }),
    pressSelector,
    what,
  );
}

async function idlePssMb(app) {
  await pause(settleMs);
  return treePssKb(app.proc.pid) / 1024;
}

const standIn = await startStandIn();
try {
  // Memory with Social off.
  const off = await launchKnownApp({ env: standIn.env, keyring: true });
  const offMb = await idlePssMb(off).finally(() => off.stop());

  const app = await launchKnownApp({ env: standIn.env, keyring: true });
  try {
    await turnOnSocial(app.page);
    const onMb = await idlePssMb(app);
    const toSignedIn = [];
    const toAccount = [];
    for (let i = 0; i < opens; i++) {
      toSignedIn.push(await timePress(app.page, "button[data-nav='social']", "signedIn"));
      await app.page.waitForSelector(".social-tab:not(.active)");
      toAccount.push(await timePress(app.page, ".social-tab:not(.active)", "account"));
      await app.page.click("button[aria-label='Back to controller']");
      await app.page.waitForFunction(() => !document.querySelector(".social-view"));
      await pause(100);
    }
    summary("press Social -> signed in", toSignedIn);
    summary("press Profile -> Account data", toAccount);
    summary("open to Account (both)", toSignedIn.map((t, i) => t + toAccount[i]));
    console.log(
      `idle memory (PSS)         Social off ${offMb.toFixed(1)} MB   on, signed in ${onMb.toFixed(1)} MB   ratio ${(onMb / offMb).toFixed(3)}`,
    );
  } finally {
    await app.stop();
  }
} finally {
  await standIn.stop();
}
