import { defineConfig, type Plugin } from "vite";
import preact from "@preact/preset-vite";

// What the built page may load and run. Everything comes from the page's own scheme; no inline
// script or style element, no eval; no network at all (the bridge to the application runs over
// qt.webChannelTransport, not over fetch or XHR). Style attributes set through the CSSOM (as
// Preact does) are not governed by the policy; written in markup they are refused.
export const CONTENT_SECURITY_POLICY = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self'",
  "font-src 'self'",
  "img-src 'self'",
  "media-src 'self'",
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

// The host's scheme handler (Qt 6.4) cannot send response headers, so the policy is the first
// element of the built page's head.
function contentSecurityPolicy(): Plugin {
  return {
    name: "vorpin-content-security-policy",
    apply: "build",
    transformIndexHtml: () => [
      {
        tag: "meta",
        attrs: { "http-equiv": "Content-Security-Policy", content: CONTENT_SECURITY_POLICY },
        injectTo: "head-prepend",
      },
    ],
  };
}

// The page is served from memory by the host under a custom scheme: relative paths only, and
// no module preload polyfill that would fetch() (fetch cannot read the custom scheme).
export default defineConfig({
  base: "./",
  plugins: [preact(), contentSecurityPolicy()],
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
