// One clock for everything the seasons move. Every moving decoration is drawn on the same ticks,
// so the page paints at most one frame per tick however many things move. Where the window is
// composited in software each painted frame costs milliseconds of CPU whatever changed in it:
// frames, not elements, are what the decorations cost. Nothing ticks while the page is hidden.
import { useEffect, useRef } from "preact/hooks";
import { useReducedMotion } from "./motion";

export interface TickerClock {
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

/** Called with the clock's time in ms. */
export type Tick = (nowMs: number) => void;

/** Lights, the spider and the little scenes: slow pixel-art motion. */
export const SLOW_TICK_MS = 500;
/** Things that cross the window (snow, bats), while they do. */
export const FAST_TICK_MS = 100;

export class Ticker {
  private readonly subscribers = new Map<number, { everyMs: number; tick: Tick }>();
  private nextId = 1;
  private timer: unknown = null;
  private timerMs = 0;
  private paused = false;

  constructor(private readonly clock: TickerClock) {}

  /** Calls tick now and then on every shared tick, at least every everyMs, until the returned
   * function is called. The ticks come as often as the most demanding subscriber asks. */
  subscribe(everyMs: number, tick: Tick): () => void {
    const id = this.nextId++;
    this.subscribers.set(id, { everyMs, tick });
    if (!this.paused) tick(this.clock.now());
    this.reschedule();
    return () => {
      this.subscribers.delete(id);
      this.reschedule();
    };
  }

  /** A hidden page ticks not at all; when it shows again everything is drawn at once. */
  setPaused(paused: boolean): void {
    if (paused === this.paused) return;
    this.paused = paused;
    this.reschedule();
    if (!paused) this.tickAll();
  }

  /** Milliseconds between ticks now; 0 when nothing ticks. */
  get intervalMs(): number {
    return this.timerMs;
  }

  private tickAll(): void {
    const now = this.clock.now();
    for (const s of [...this.subscribers.values()]) s.tick(now);
  }

  private reschedule(): void {
    let ms = 0;
    if (!this.paused) for (const s of this.subscribers.values()) ms = ms === 0 ? s.everyMs : Math.min(ms, s.everyMs);
    if (ms === this.timerMs) return;
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = ms > 0 ? this.clock.setInterval(() => this.tickAll(), ms) : null;
    this.timerMs = ms;
  }
}

let shared: Ticker | null = null;

/** The page's one ticker, paused while the page is hidden. */
export function decorationTicker(): Ticker {
  if (!shared) {
    const ticker = new Ticker({
      now: () => performance.now(),
      setInterval: (fn, ms) => window.setInterval(fn, ms),
      clearInterval: (id) => window.clearInterval(id as number),
    });
    const follow = () => ticker.setPaused(document.visibilityState === "hidden");
    document.addEventListener("visibilitychange", follow);
    follow();
    shared = ticker;
  }
  return shared;
}

/** Calls tick on the shared ticks while everyMs is not null; the latest tick is always used. */
export function useTicks(everyMs: number | null, tick: Tick): void {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    if (everyMs === null) return;
    return decorationTicker().subscribe(everyMs, (now) => latest.current(now));
  }, [everyMs]);
}

/** Slow pixel-art motion on the shared ticks; none at all with reduced motion. */
export function useSlowMotion(tick: Tick): void {
  useTicks(useReducedMotion() ? null : SLOW_TICK_MS, tick);
}

/** Sets one inline style property of el, only when its value changes: a write of the same value
 * still costs the page a style pass. */
export function restyle(
  el: HTMLElement | SVGElement | null,
  property: "opacity" | "transform" | "backgroundPosition",
  value: string,
): void {
  if (el && el.style[property] !== value) el.style[property] = value;
}
