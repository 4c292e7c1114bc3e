import { defineConfig, type Plugin } from "vite";
import preact from "@preact/preset-vite";
import path from "node:path";

// Builds the page with the fake host (dev/fake-host.ts) for looking at it in a plain browser:
//   npx vite build -c dev/vite.config.ts --outDir /tmp/page-dev
// The page's own index.html, with the dev entry (fake host first) in place of the real one.
const devEntry: Plugin = {
  name: "dev-entry",
  transformIndexHtml: {
    order: "pre", // before Vite bundles the entry it names
    handler: (html) => html.replace("./src/main.tsx", "./dev/main.ts"),
  },
};

export default defineConfig({
  root: path.resolve(__dirname, ".."),
  base: "./",
  plugins: [preact(), devEntry],
  build: { target: "chrome102", modulePreload: false, emptyOutDir: true },
});
