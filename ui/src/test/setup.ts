import { cleanup } from "@testing-library/preact";
import { afterEach } from "vitest";

// jsdom has no media queries: width and height limits are answered from the window's size,
// everything else does not match.
function matches(query: string): boolean {
  const limits = [...query.matchAll(/\((min|max)-(width|height):\s*(\d+)px\)/g)];
  if (limits.length === 0) return false;
  return limits.every(([, kind, side, px]) => {
    const size = side === "width" ? window.innerWidth : window.innerHeight;
    return kind === "min" ? size >= Number(px) : size <= Number(px);
  });
}

window.matchMedia = (query: string) =>
  ({
    media: query,
    matches: matches(query),
    addEventListener: () => {},
    removeEventListener: () => {},
  }) as unknown as MediaQueryList;

// jsdom has no PointerEvent; a mouse event carries what the page reads (the button).
if (!("PointerEvent" in window)) {
  (window as any).PointerEvent = class PointerEvent extends MouseEvent {};
}

// jsdom lacks the pointer event handler properties, which makes Preact listen for "PointerDown"
// instead of "pointerdown"; a browser has them.
for (const name of ["onpointerdown", "onpointerup", "onpointerleave", "onpointercancel"]) {
  if (!(name in HTMLElement.prototype)) Object.defineProperty(HTMLElement.prototype, name, { value: null, writable: true });
}

afterEach(cleanup);

// jsdom has no ResizeObserver; nothing here changes size on its own.
if (!("ResizeObserver" in window)) {
  (window as any).ResizeObserver = class ResizeObserver {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

// Page tests run in no season: without start values the page shows none.
