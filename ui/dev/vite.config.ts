import { defineConfig } from "vite";
import preact from "@preact/preset-vite";

// Builds the page with the fake host (dev/fake-host.ts) for looking at it in a plain browser:
//   npx vite build -c dev/vite.config.ts --outDir /tmp/page-dev
export default defineConfig({
  root: __dirname,
  base: "./",
  plugins: [preact()],
  build: { target: "chrome102", modulePreload: false, emptyOutDir: true },
});
