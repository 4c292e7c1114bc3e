// The plot's time span while the page animates it: growth while a point is held at the right
// edge, and the ease-out settle after the drag. The span it settles on is the application's.

import { PLOT_RIGHT } from "./chartGeometry";

/** Growth starts when the dragged point is this close to the plot's right edge (chart units). */
export const EDGE_ZONE = 15;
/** A frame never counts for more than this many seconds (a stalled tab does not jump). */
export const MAX_FRAME_STEP = 0.1;
export const SETTLE_MS = 250;
/** A settle this close to its target is not animated. */
export const SETTLE_SNAP = 0.5;

export function shownSpan(live: number | null, settled: number): number {
  return live ?? settled;
}

/** Seconds since the previous frame, at most MAX_FRAME_STEP; 0 on the first frame. */
export function frameStep(nowMs: number, previousMs: number | null): number {
  return previousMs === null ? 0 : Math.min(MAX_FRAME_STEP, Math.max(0, (nowMs - previousMs) / 1000));
}

/** Seconds of span added per second, after `held` seconds at the edge. */
export function growthRate(held: number): number {
  return held < 0.6 ? 1 : Math.min(15, 1 + 7 * (held - 0.6));
}

export interface EdgeHold {
  /** Seconds the pointer has been held at the edge. */
  held: number;
  live: number;
}

export function atRightEdge(targetX: number): boolean {
  return targetX >= PLOT_RIGHT - EDGE_ZONE;
}

/**
 * One frame of edge growth. `growing` says whether growth applies to this drag at all (last
 * point, unlocked or stretching, pointer at the edge); when it does not, the time held drops to 0.
 */
export function growAtEdge(hold: EdgeHold, step: number, growing: boolean, maxSpan: number): EdgeHold {
  if (!growing || hold.live >= maxSpan) return { held: 0, live: hold.live };
  const held = hold.held + step;
  return { held, live: Math.min(maxSpan, hold.live + growthRate(held) * step) };
}

export function easeOut(p: number): number {
  const q = 1 - Math.min(1, Math.max(0, p));
  return 1 - q * q;
}

/** The animated span `elapsedMs` into a settle from `from` to `to`, and whether it is over. */
export function settleAt(from: number, to: number, elapsedMs: number): { span: number; done: boolean } {
  const p = elapsedMs / SETTLE_MS;
  if (p >= 1) return { span: to, done: true };
  return { span: from + (to - from) * easeOut(p), done: false };
}

export type DragKind = "stretch" | "shift" | null;

/** Pointer travel, in chart units, before a locked last point's drag decides its kind. */
export const KIND_THRESHOLD = 4;

/** The kind of a locked last point's drag once the pointer travelled far enough, else null. */
export function chooseKind(dx: number, dy: number): DragKind {
  if (Math.hypot(dx, dy) < KIND_THRESHOLD) return null;
  return Math.abs(dx) > Math.abs(dy) ? "stretch" : "shift";
}
