// The stand-in's clock: the system time, moved forward only by the conformance suite's clock
// route (main.js --test-clock), so that token lifetimes and reuse intervals are tested without
// waiting for them. Everything that judges a token's age reads it.
const listeners = new Set();
let offsetMs = 0;

export const clock = {
  nowMs: () => Date.now() + offsetMs,
  nowSeconds: () => Math.floor((Date.now() + offsetMs) / 1000),
  advance(seconds) {
    offsetMs += seconds * 1000;
    for (const fn of listeners) fn();
  },
  onAdvance(fn) {
    listeners.add(fn);
    return () => listeners.delete(fn);
  },
};
