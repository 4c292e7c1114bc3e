// Takes the AppStream screenshots from the real application under Xvfb: the connect screen and
// the control screen of a linked simulated Switch 2, at the window's first size (460 x 900).
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" node scripts/screenshots.mjs (after make build)
import path from "node:path";
import { connectThroughChooser, repoRoot, withApp } from "../tests/e2e/harness.mjs";

const out = path.join(repoRoot, "packaging/screenshots");
await withApp({}, async ({ page }) => {
  await page.waitForSelector("h1");
  await page.screenshot({ path: path.join(out, "connect.png") });
  await connectThroughChooser(page);
  await page.screenshot({ path: path.join(out, "control.png") });
});
console.log(`screenshots in ${out}`);
