// The snow falls without end: each flake falls from the top to below the window in its own
// time, then starts again from the top. All flakes are drawn on one canvas at a low frame rate,
// so a frame costs one small repaint, not one style pass per flake.
import { flakeOffset, type Snowflake } from "./geometry";

/** Milliseconds between frames of the snow: slow enough to cost little, quick enough to fall. */
export const SNOW_TICK_MS = 125;

/** How far down its fall (0 top, 1 bottom) each flake is at nowMs; the pattern repeats forever. */
export function snowPositions(flakes: Snowflake[], nowMs: number): number[] {
  return flakes.map((f) => {
    const ms = f.duration * 1000;
    const t = (nowMs - f.delay * 1000) % ms;
    return (t < 0 ? t + ms : t) / ms;
  });
}

/** Draws every flake at nowMs on a canvas of the window's size (flakes are white dots). */
export function drawSnow(context: CanvasRenderingContext2D, flakes: Snowflake[], nowMs: number): void {
  const { width, height } = context.canvas;
  context.clearRect(0, 0, width, height);
  context.fillStyle = "#fff";
  snowPositions(flakes, nowMs).forEach((p, i) => {
    const f = flakes[i];
    const { x, y } = flakeOffset(p, height);
    context.globalAlpha = f.opacity;
    context.fillRect(Math.round((f.left / 100) * width + x), Math.round(y - 6), f.size, f.size);
  });
  context.globalAlpha = 1;
}
