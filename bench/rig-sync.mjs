// Frames of the window while a rig's upload runs during heating, against the backend stand-in:
// the Switch 2 claimed and heating, the Rigs & Sync tab open, a press on "Update my stats and
// profiles" until its notice shows. Every frame interval (requestAnimationFrame) in that span is
// kept, and beside it, as the floor, the intervals of the same screen heating without an upload
// for as long. Times are taken inside the page, so the debugger connection's delay is not in them.
// Run under an X display: xvfb-run -a node bench/rig-sync.mjs [uploads] [--smoke]
import { connectThroughChooser, invoke, waitFor } from "../tests/e2e/harness.mjs";
import { clickButton, openRigsTab, turnOnSocial } from "../tests/e2e/socialScreens.mjs";
import { startStandIn } from "../tests/e2e/standin.mjs";
import { launchKnownApp, positional, scaled } from "./knownState.mjs";
import { summary } from "./report.mjs";

const uploads = Number(positional()[0] ?? scaled(8, 1));
const SENT = "Sent up. The board will show it next time you open it.";
const LABEL = "Update my stats and profiles";

// In the page: the frame intervals of a span, either `ms` long or, with press, from a press on
// the button named LABEL until SENT shows.
function frames(page, { press, ms }) {
  return page.evaluate(
    (press, ms, label, sent) =>
      new Promise((resolve) => {
        const intervals = [];
        let last = performance.now();
        let running = true;
        const tick = (t) => {
          intervals.push(t - last);
          last = t;
          if (running) requestAnimationFrame(tick);
        };
        const start = performance.now();
        const end = () => {
          running = false;
          resolve({ intervals, ms: performance.now() - start });
        };
        requestAnimationFrame(tick);
        if (!press) return setTimeout(end, ms);
        const view = document.querySelector(".social-view");
        const observer = new MutationObserver(() => {
          if (!view.innerText.includes(sent)) return;
          observer.disconnect();
          end();
        });
        observer.observe(view, { subtree: true, childList: true, characterData: true });
        [...view.querySelectorAll("button")].find((b) => b.textContent === label).click();
      }),
    press,
    ms,
    LABEL,
    SENT,
  );
}

async function keepHeating(page) {
  if ((await invoke(page, "rig_get_state")).value.heating) return;
  const fired = await invoke(page, "rig_fire");
  if (!fired.ok) throw new Error(fired.error);
  await waitFor(async () => (await invoke(page, "rig_get_state")).value.heating, "the rig heating");
}

const standIn = await startStandIn();
try {
  const app = await launchKnownApp({ env: standIn.env, keyring: true });
  try {
    const { page } = app;
    await turnOnSocial(page);
    await connectThroughChooser(page);
    await clickButton(page, "Yes");
    await page.waitForFunction(() => !document.querySelector(".claim-dialog"), { timeout: 30000 });
    await openRigsTab(page);
    await page.waitForSelector(".rig-row", { timeout: 30000 });

    const during = [];
    const floor = [];
    const spans = [];
    for (let i = 0; i < uploads; i++) {
      await keepHeating(page);
      // The button comes back after its 10-second wait.
      await page.waitForFunction(
        (label) => [...document.querySelectorAll(".social-view button")].some((b) => b.textContent === label && !b.disabled),
        { timeout: 30000 },
        LABEL,
      );
      const sync = await frames(page, { press: true });
      during.push(...sync.intervals);
      spans.push(sync.ms);
      floor.push(...(await frames(page, { press: false, ms: Math.max(sync.ms, 250) })).intervals);
    }
    summary("press -> sent up", spans);
    summary("frames, heating (floor)", floor);
    summary("frames, heating + upload", during);
    const longest = Math.max(...during);
    console.log(
      `longest frame during an upload ${longest.toFixed(1)} ms (limit 50)   floor ${Math.max(...floor).toFixed(1)} ms`,
    );
  } finally {
    await app.stop();
  }
} finally {
  await standIn.stop();
}
