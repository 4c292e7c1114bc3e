// Friends and the Leaderboard against the backend stand-in seeded by the scale benchmark
// (backend/.data/bench as `node backend/bench/scale.js seed` leaves it: 100 000 users, or
// --data DIR), with the user of this application made a friend of `friends` of them:
//   board:   a press on "Leaderboard" (from the Profile tab) -> its rows painted;
//   friends: a press on "Profile", then on "Friends" as soon as it shows -> every friend's row
//            painted;
//   scroll:  the Friends tab scrolled top to bottom a step per frame -> the gaps between frames.
// Times are taken inside the page (performance.now from the press to the DOM). --smoke seeds a
// few hundred users in a temporary folder instead and takes a few samples.
// Run under an X display:
//   xvfb-run -a node bench/friends.mjs [--smoke] [--data DIR | --seed-users N] [--friends N]
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { launchApp, repoRoot } from "../tests/e2e/harness.mjs";
import { startStandIn } from "../tests/e2e/standin.mjs";
import { summary } from "./report.mjs";

const run = promisify(execFile);
const smoke = process.argv.includes("--smoke");
const option = (name, def) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : def;
};
const samples = smoke ? 3 : 30;
const friendCount = Number(option("friends", smoke ? 20 : 200));
const LONG = { timeout: 60000 };

// --seed-users N seeds N users (two days of history) in a temporary folder instead of reading
// the scale benchmark's folder; --smoke does so with a few hundred.
const seedUsers = Number(option("seed-users", smoke ? 300 : 0));

async function seededData() {
  if (!seedUsers) {
    const data = path.resolve(option("data", path.join(repoRoot, "backend", ".data", "bench")));
    if (!existsSync(path.join(data, "secrets.json"))) {
      console.log(`skipped: ${data} is not seeded (run node backend/bench/scale.js seed first)`);
      process.exit(0);
    }
    return { data, done: () => {} };
  }
  const data = mkdtempSync(path.join(os.tmpdir(), "vorpin-friends-bench-"));
  const small = ["--users", String(seedUsers), "--devices-per-user", smoke ? "1" : "3", "--days", "2", "--friends", "5"];
  await run(process.execPath, ["bench/scale.js", "seed", ...small, "--data", data], {
    cwd: path.join(repoRoot, "backend"),
    maxBuffer: 16 * 1024 * 1024,
  });
  return { data, done: () => rmSync(data, { recursive: true, force: true }) };
}

// SQL as the database's owner, through the stand-in's private socket.
async function sql(data, text) {
  const record = path.join(data, "cluster-home");
  const home = existsSync(record) ? readFileSync(record, "utf8").trim() : data;
  const { stdout } = await run("psql", ["-h", path.join(home, "run"), "-U", "postgres", "-At", "-c", text, "vorpin"]);
  return stdout.trim();
}

// In the page: press a tab, then resolve with the time until `what` is painted: "board" (the
// Leaderboard's rows, loaded) or "friends" (`count` friend rows; the Friends section is pressed
// as soon as it shows). The page's policy allows no code from text, so the checks live here.
function timePress(page, tabName, what, count = 0) {
  return page.evaluate(
    (name, want, rows) =>
      new Promise((resolve) => {
        const tab = (list, label) =>
          [...document.querySelectorAll(`[aria-label="${list}"] [role=tab]`)].find((t) => t.textContent.startsWith(label));
        let friendsPressed = false;
        const painted = {
          board: () => document.querySelectorAll(".social-board-row").length > 0 && !document.querySelector(".loading-bar"),
          friends: () => {
            const section = tab("Profile sections", "Friends");
            if (section && !friendsPressed && section.getAttribute("aria-selected") !== "true") {
              friendsPressed = true;
              section.click();
            }
            return document.querySelectorAll(".friend-row").length >= rows;
          },
        }[want];
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!painted()) return;
          observer.disconnect();
          resolve(performance.now() - start);
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        tab("Social sections", name).click();
      }),
    tabName,
    what,
    count,
  );
}

// The Friends tab scrolled a step per frame; the gaps between the frames, in ms.
function scrollGaps(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const box = document.querySelector(".social-view");
        box.scrollTop = 0;
        const gaps = [];
        let last = null;
        const frame = (t) => {
          if (last !== null) gaps.push(t - last);
          last = t;
          if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) return resolve(gaps);
          box.scrollTop += 40;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
  );
}

const seeded = await seededData();
const standIn = await startStandIn({ data: seeded.data, fresh: false });
try {
  const app = await launchApp({ env: standIn.env, keyring: true });
  try {
    const { page } = app;
    await page.click("button[data-nav='social']");
    await (await page.waitForSelector("::-p-aria([name='Turn on Social'][role='button'])", LONG)).click();
    await (await page.waitForSelector("::-p-aria([name=\"I've saved it\"][role='button'])", LONG)).click();
    await page.waitForSelector(".social-board-row", LONG);
    // The newest profile is this application's; it becomes a friend of the first seeded users.
    await sql(
      seeded.data,
      `insert into public.friendships (requester, addressee, status, accepted_at)
       select me.id, p.id, 'accepted', now()
       from (select id from public.profiles order by anon_number desc limit 1) me,
            (select id from public.profiles order by anon_number limit ${friendCount}) p
       on conflict do nothing`,
    );

    const board = [];
    const friends = [];
    const gaps = [];
    for (let i = 0; i < samples; i++) {
      friends.push(await timePress(page, "Profile", "friends", friendCount));
      gaps.push(...(await scrollGaps(page)));
      board.push(await timePress(page, "Leaderboard", "board"));
    }
    const rows = await page.$$eval(".social-board-row", (r) => r.length);
    summary(`press Leaderboard -> ${rows} rows`, board);
    summary(`press Profile, Friends -> ${friendCount} rows`, friends);
    summary("scrolling the Friends tab, frame gap", gaps);
    console.log(`frames over 50 ms while scrolling: ${gaps.filter((g) => g > 50).length} of ${gaps.length}`);
  } finally {
    await app.stop();
  }
} finally {
  await standIn.stop();
  seeded.done();
}
