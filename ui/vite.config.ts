import { defineConfig } from "vite";
import preact from "@preact/preset-vite";

// The page is served from memory by the host under a custom scheme: relative paths only, and
// no module preload polyfill that would fetch() (fetch cannot read the custom scheme).
export default defineConfig({
  base: "./",
  plugins: [preact()],
  build: {
    target: "chrome102",
    modulePreload: false,
    assetsInlineLimit: 0,
    emptyOutDir: true,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["src/test/setup.ts"],
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
} as any);
