// Numbers of the decorations, kept apart from the screen so they can be checked.
import { between, type Random } from "./random";

export const LIGHT_COLOURS = ["#f0a93a", "#e8c074", "#d98c2a", "#f2b950"] as const;
export const LIGHT_SPACING = 40;
export const LIGHT_START = 12;

export interface Bulb {
  x: number;
  y: number;
  colour: string;
  period: number; // s
  delay: number; // s, negative: already part-way through
}

/** The bulbs under a device bar of the given width: every 40 px from 12 px, at least two. */
export function lightBulbs(width: number): Bulb[] {
  const count = Math.max(2, Math.floor((width - LIGHT_START) / LIGHT_SPACING) + 1);
  return Array.from({ length: count }, (_, i) => ({
    x: LIGHT_START + i * LIGHT_SPACING,
    y: i % 2 === 1 ? 6 : 3,
    colour: LIGHT_COLOURS[i % LIGHT_COLOURS.length],
    period: 3.2 + ((i * 37) % 23) / 10,
    delay: -((i * 53) % 41) / 10,
  }));
}

/** The wire: from the left edge through every bulb to the right edge, sagging between them. */
export function wirePath(bulbs: Bulb[], width: number, sag = 4): string {
  const points = [{ x: 0, y: 2 }, ...bulbs.map((b) => ({ x: b.x, y: b.y - 1 })), { x: width, y: 2 }];
  let d = `M${points[0].x} ${points[0].y}`;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    d += ` Q${(a.x + b.x) / 2} ${Math.max(a.y, b.y) + sag} ${b.x} ${b.y}`;
  }
  return d;
}

export const SNOWFLAKES = 34;

export interface Snowflake {
  left: number; // % of the window width
  size: number; // px
  opacity: number;
  duration: number; // s
  delay: number; // s, negative
}

export function snowflakes(random: Random): Snowflake[] {
  return Array.from({ length: SNOWFLAKES }, (_, i) => {
    const duration = between(random, 7, 14);
    return {
      left: random() * 100,
      size: i % 5 === 0 ? 3 : 2,
      opacity: between(random, 0.45, 0.95),
      duration,
      delay: -random() * duration,
    };
  });
}

export const BAT_FIRST_MS: [number, number] = [6_000, 12_000];
export const BAT_EVERY_MS: [number, number] = [40_000, 90_000];
export const BAT_FLIGHT_MS = 7_000;
export const SPIDER_LOOP_S = 17;
export const SESSION_BAT_MS = 1_800;
export const SESSION_GIFT_MS = 1_600;

export interface BatFlight {
  top: number; // px from the top
  leftToRight: boolean;
}

/** The wait before the next bat: 6 to 12 s for the first, then 40 to 90 s. */
export function batWait(random: Random, first: boolean): number {
  const [low, high] = first ? BAT_FIRST_MS : BAT_EVERY_MS;
  return between(random, low, high);
}

export function batFlight(random: Random): BatFlight {
  return { top: between(random, 70, 160), leftToRight: random() < 0.5 };
}

// ---- Motion: where each moving decoration is at a given time, drawn on the shared ticks ----

type Stop = [at: number, ...values: number[]];

/** CSS's ease-in-out, near enough for pixel art. */
const easeInOut = (x: number) => x * x * (3 - 2 * x);

/** The values at fraction p of a path of stops (sorted by at, from 0 to 1), eased between stops. */
export function along(stops: Stop[], p: number, ease: (x: number) => number = (x) => x): number[] {
  const next = Math.max(1, stops.findIndex(([at]) => at >= p));
  const [a, ...from] = stops[next - 1];
  const [b, ...to] = stops[next];
  const x = ease(b === a ? 1 : Math.min(1, Math.max(0, (p - a) / (b - a))));
  return from.map((v, i) => v + (to[i] - v) * x);
}

/** Where in its cycle a loop of periodS seconds, started delayS seconds after 0, is at tS. */
export function cyclePhase(tS: number, periodS: number, delayS = 0): number {
  const p = ((tS - delayS) % periodS) / periodS;
  return p < 0 ? p + 1 : p;
}

export const TWINKLE_LOW = 0.35;

/** A bulb's opacity at tS: full, dimming to 0.35 at mid-period and back, to two decimals. */
export function twinkleOpacity(bulb: Pick<Bulb, "period" | "delay">, tS: number): number {
  const [opacity] = along([[0, 1], [0.5, TWINKLE_LOW], [1, 1]], cyclePhase(tS, bulb.period, bulb.delay), easeInOut);
  return Math.round(opacity * 100) / 100;
}

/** A snowflake p of the way down its fall: px right and down from the top of a window height px tall. */
export function flakeOffset(p: number, height: number): { x: number; y: number } {
  const [x, y] = along([[0, 0, 0], [0.5, 12, height / 2], [1, 0, height + 12]], p);
  return { x, y };
}

/** The spider's drop (px) and sway (degrees) at tS of its 17 s loop. */
export function spiderPose(tS: number): { y: number; angle: number } {
  const stops: Stop[] = [[0, -44, 0], [0.2, 10, 0], [0.35, 10, 6], [0.5, 10, -6], [0.65, 10, 3], [0.8, -44, 0], [1, -44, 0]];
  const [y, angle] = along(stops, cyclePhase(tS, SPIDER_LOOP_S), easeInOut);
  return { y: Math.round(y), angle: Math.round(angle) };
}

/** A bat p of the way through its flight across a window width px wide: px from its start. */
export function batOffset(p: number, width: number, leftToRight: boolean): { x: number; y: number } {
  const stops: Stop[] = [[0, -40, 0], [0.25, width / 4, -14], [0.5, width / 2, 8], [0.75, (width * 3) / 4, -10], [1, width + 40, 0]];
  const [x, y] = along(stops, leftToRight ? p : 1 - p);
  return { x, y };
}

/** The little scenes' pixel loops: a few beats of their two frames in turn, each shown this
 * long, then a rest on the first frame; a loop lasts SCENE_LOOP_MS. */
export const SCENE_FRAME_MS = 500;
export const SCENE_BEATS = 6;
export const SCENE_LOOP_MS = 12_000;

export function sceneFrame(nowMs: number): number {
  const beat = Math.floor((nowMs % SCENE_LOOP_MS) / SCENE_FRAME_MS);
  return beat < SCENE_BEATS ? beat % 2 : 0;
}
