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
