// The page is untrusted content: whatever script reaches it must find no way to the machine's
// files, the network or other schemes, and no way to turn text into code.
import assert from "node:assert/strict";
import { chmodSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";
import { freshDataDir, invoke, waitFor, withApp } from "./harness.mjs";

/** A loopback listener that counts the requests it receives. */
async function listener() {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(req.url);
    res.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain" });
    res.end("reachable");
  });
  server.on("upgrade", (req, socket) => {
    seen.push(req.url);
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, seen, close: () => server.close() };
}

/** Records every policy violation of each document from its creation on. */
async function recordViolations(page) {
  await page.evaluateOnNewDocument(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`),
    );
  });
  await page.reload();
  await page.waitForFunction(() => document.readyState === "complete" && !!window.vorpinHost);
}

// Each attempt answers what it got; "refused" when the engine would not do it.
async function attempts(page, origin) {
  return page.evaluate(async (origin) => {
    const xhr = (url) =>
      new Promise((resolve) => {
        try {
          const request = new XMLHttpRequest();
          request.open("GET", url);
          request.onload = () => resolve(`status ${request.status}: ${request.responseText.slice(0, 40)}`);
          request.onerror = () => resolve("refused");
          request.send();
        } catch (e) {
          resolve("refused");
        }
      });
    const syncXhr = (url) => {
      try {
        const request = new XMLHttpRequest();
        request.open("GET", url, false);
        request.send();
        return `status ${request.status}: ${request.responseText.slice(0, 40)}`;
      } catch (e) {
        return "refused";
      }
    };
    const fetched = (url) =>
      fetch(url).then(
        (r) => r.text().then((t) => `status ${r.status}: ${t.slice(0, 40)}`),
        () => "refused",
      );
    const socket = (url) =>
      new Promise((resolve) => {
        try {
          const ws = new WebSocket(url);
          ws.onopen = () => resolve("open");
          ws.onerror = () => resolve("refused");
        } catch (e) {
          resolve("refused");
        }
      });
    const image = (url) =>
      new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve("loaded");
        img.onerror = () => resolve("refused");
        img.src = url;
      });
    // Done when the frame loads something or the policy refuses it; then: can the page read it?
    const frame = (url) =>
      new Promise((resolve) => {
        const f = document.createElement("iframe");
        const done = () => {
          document.removeEventListener("securitypolicyviolation", done);
          let text = "refused";
          try {
            text = f.contentDocument?.body?.innerText ? "readable" : "refused";
          } catch (e) {
            text = "refused";
          }
          f.remove();
          resolve(text);
        };
        f.addEventListener("load", done, { once: true });
        document.addEventListener("securitypolicyviolation", done);
        f.src = url;
        document.body.append(f);
      });
    const code = (run) => {
      try {
        return `ran ${run()}`;
      } catch (e) {
        return e instanceof EvalError ? "refused" : `threw ${e}`;
      }
    };
    const inlineScript = () =>
      new Promise((resolve) => {
        const s = document.createElement("script");
        s.textContent = "window.__inline = 'ran'";
        document.head.append(s);
        const d = document.createElement("script");
        d.src = "data:text/javascript,window.__data='ran'";
        d.onerror = () => resolve(window.__inline ?? "refused");
        d.onload = () => resolve(`data script ${window.__data}`);
        document.head.append(d);
      });
    // The attribute's handler would run before a listener added after it.
    const inlineHandler = () =>
      new Promise((resolve) => {
        const holder = document.createElement("div");
        holder.innerHTML = `<img src="app://ui/none.png" onerror="window.__handler='ran'">`;
        holder.firstChild.addEventListener("error", () => {
          holder.remove();
          resolve(window.__handler ?? "refused");
        });
        document.body.append(holder);
      });
    // Timers of the same delay run in order.
    const timerText = () =>
      new Promise((resolve) => {
        setTimeout("window.__timer = 'ran'", 0);
        setTimeout(() => resolve(window.__timer ?? "refused"), 0);
      });

    return {
      "XHR file:///etc/hostname": await xhr("file:///etc/hostname"),
      "sync XHR file:///etc/hostname": syncXhr("file:///etc/hostname"),
      "fetch file:///etc/hostname": await fetched("file:///etc/hostname"),
      "iframe file:///etc/hostname": await frame("file:///etc/hostname"),
      "XHR loopback": await xhr(`${origin}/xhr`),
      "sync XHR loopback": syncXhr(`${origin}/sync`),
      "fetch loopback": await fetched(`${origin}/fetch`),
      "WebSocket loopback": await socket(`${origin.replace("http", "ws")}/ws`),
      "image loopback": await image(`${origin}/image.png`),
      "XHR qrc:": await xhr("qrc:///qtwebchannel/qwebchannel.js"),
      "XHR data:": await xhr("data:text/plain,hello"),
      "XHR app://ui": await xhr("app://ui/index.html"),
      "XHR view-source:": await xhr("view-source:app://ui/index.html"),
      "window.open file:": window.open("file:///etc/hostname") === null ? "refused" : "opened",
      eval: code(() => eval("1 + 1")),
      "new Function": code(() => new Function("return 2")()),
      "setTimeout with text": await timerText(),
      "inline script": await inlineScript(),
      "inline event handler": await inlineHandler(),
    };
  }, origin);
}

test("the page reaches no file, network or other scheme and runs no code from text, yet works", async () => {
  const net = await listener();
  try {
    await withApp({}, async ({ page }) => {
      await recordViolations(page);

      // The page itself, under its policy: fonts, styles, the bridge, the chooser, the control screen.
      await page.waitForFunction(() => document.body.innerText.includes("Connect your Switch"));
      const fontLoaded = await page.evaluate(() =>
        document.fonts.load("16px 'Inter Variable'").then(
          (faces) => faces.length > 0 && faces.every((f) => f.status === "loaded"),
          () => false,
        ),
      );
      assert.equal(fontLoaded, true, "the page's own font loads");
      const policy = await page.evaluate(
        () => document.querySelector("meta[http-equiv='Content-Security-Policy']")?.getAttribute("content") ?? "",
      );
      assert.match(policy, /default-src 'none'/);
      await page.click("button[aria-label='Settings']");
      await page.waitForSelector("section.sheet");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => !document.querySelector("section.sheet"));
      const button = await page.waitForSelector("::-p-aria(Switch 2[role=\"button\"])");
      await button.click();
      await page.waitForSelector(".ble-picker-row");
      const pickerStyled = await page.evaluate(
        () => getComputedStyle(document.querySelector(".ble-picker")).flexDirection === "column",
      );
      assert.equal(pickerStyled, true, "the chooser's style sheet applies");
      await page.click(".ble-picker-row");
      await page.waitForSelector(".fire-btn", { timeout: 30000 });
      await page.waitForFunction(() => !document.querySelector('[aria-label="Loading profiles"]'), { timeout: 30000 });
      assert.deepEqual(await page.evaluate(() => window.__violations), [], "the page needs nothing its policy refuses");

      const answers = await attempts(page, net.origin);
      for (const [what, answer] of Object.entries(answers)) assert.equal(answer, "refused", `${what}: ${answer}`);
      assert.deepEqual(net.seen, [], "nothing reached the loopback listener");
      const refusedBy = new Set((await page.evaluate(() => window.__violations)).map((v) => v.split(" ")[0]));
      for (const directive of ["connect-src", "img-src", "script-src", "script-src-elem", "script-src-attr"])
        assert.ok(refusedBy.has(directive), `${directive} refused something: ${[...refusedBy]}`);

      // Still on the page, still working.
      assert.equal(page.url().split("?")[0], "app://ui/index.html");
      assert.equal((await invoke(page, "store_get", { key: "switch2_nav_hidden" })).ok, true);
    });
  } finally {
    net.close();
  }
});

// The files are the user's alone; a folder the user named keeps the permissions it has (it may
// be shared on purpose), while one the application makes is the user's alone.
test("the store and the window state are the user's alone, and a named folder keeps its permissions", async () => {
  const dataDir = freshDataDir();
  chmodSync(dataDir, 0o755); // as a folder made by hand could be
  await withApp({ dataDir }, async ({ page, stop }) => {
    await invoke(page, "store_set", { key: "switch2_nav_hidden", value: "1" });
    await waitFor(() => {
      try {
        return statSync(path.join(dataDir, "store.json")).isFile();
      } catch {
        return false;
      }
    }, "the store file");
    await stop(); // the window state is written when the window closes
    const mode = (name) => (statSync(path.join(dataDir, name)).mode & 0o777).toString(8);
    assert.deepEqual(
      { folder: mode("."), store: mode("store.json"), windowState: mode(".window-state.json") },
      { folder: "755", store: "600", windowState: "600" },
    );
  }).finally(() => rmSync(dataDir, { recursive: true, force: true }));
});

test("a hidden navigation bar is hidden from the first frame of a reloaded page", async () => {
  await withApp({}, async ({ page }) => {
    await page.click("button[aria-label='Hide the navigation bar']");
    await page.waitForSelector("button[aria-label='Show the navigation bar']");
    // Watches the bar from the document's creation: it must never appear unhidden.
    await page.evaluateOnNewDocument(() => {
      window.__barShown = false;
      new MutationObserver(() => {
        const bar = document.querySelector("nav.bottom-nav");
        if (bar && !bar.classList.contains("hidden")) window.__barShown = true;
      }).observe(document, { subtree: true, childList: true, attributes: true });
    });
    await page.reload();
    await page.waitForSelector("nav.bottom-nav.hidden");
    await page.waitForFunction(() => document.documentElement.classList.contains("nav-hidden"));
    assert.equal(await page.evaluate(() => window.__barShown), false);
  });
});
