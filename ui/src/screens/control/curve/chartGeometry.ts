// The curve chart's drawing area and its mapping between seconds, degrees and chart units.
// The area is 320 × 168 units stretched to its box without keeping the aspect ratio; the plot
// inside the margins is 300 × 144.

export const CHART_W = 320;
export const CHART_H = 168;
export const MARGIN = { left: 10, right: 10, top: 12, bottom: 12 } as const;
export const PLOT_W = CHART_W - MARGIN.left - MARGIN.right;
export const PLOT_H = CHART_H - MARGIN.top - MARGIN.bottom;
export const PLOT_RIGHT = MARGIN.left + PLOT_W;
export const PLOT_BOTTOM = MARGIN.top + PLOT_H;
/** A point is hit when the pointer is at most this far from it, in chart units. */
export const HIT_RADIUS = 26;

/** The temperatures the plot spans from bottom to top (published by the application). */
export interface TempAxis {
  minTempF: number;
  maxTempF: number;
}

export interface ChartPoint {
  x: number;
  y: number;
}

export interface CurvePointF {
  tempF: number;
  timeSecs: number;
}

export function timeToX(t: number, span: number): number {
  return MARGIN.left + (t / span) * PLOT_W;
}

export function xToTime(x: number, span: number): number {
  return ((x - MARGIN.left) / PLOT_W) * span;
}

export function tempToY(tempF: number, axis: TempAxis): number {
  return MARGIN.top + (1 - (tempF - axis.minTempF) / (axis.maxTempF - axis.minTempF)) * PLOT_H;
}

export function yToTemp(y: number, axis: TempAxis): number {
  return axis.maxTempF - ((y - MARGIN.top) / PLOT_H) * (axis.maxTempF - axis.minTempF);
}

export function toChart(p: CurvePointF, span: number, axis: TempAxis): ChartPoint {
  return { x: timeToX(p.timeSecs, span), y: tempToY(p.tempF, axis) };
}

/** A pointer position on the page in chart units, for a chart drawn into `box`. */
export function pointerToChart(
  clientX: number,
  clientY: number,
  box: { left: number; top: number; width: number; height: number },
): ChartPoint {
  return {
    x: ((clientX - box.left) / box.width) * CHART_W,
    y: ((clientY - box.top) / box.height) * CHART_H,
  };
}

/** The index of the point nearest to `at` when it lies within the hit radius, else null. */
export function hitTest(points: ChartPoint[], at: ChartPoint): number | null {
  let best: number | null = null;
  let bestDistance = HIT_RADIUS;
  points.forEach((p, i) => {
    const d = Math.hypot(p.x - at.x, p.y - at.y);
    if (d <= bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  return best;
}

const fixed = (n: number) => n.toFixed(2);

/** The line through the points: a move to the first and a line to each further one. */
export function linePath(points: ChartPoint[]): string {
  return points.map((p, i) => `${i === 0 ? "M" : "L"}${fixed(p.x)},${fixed(p.y)}`).join(" ");
}

/** The area under the line, closed down to the bottom of the plot; empty below two points. */
export function areaPath(points: ChartPoint[]): string {
  if (points.length < 2) return "";
  const first = points[0];
  const last = points[points.length - 1];
  return `${linePath(points)} L${fixed(last.x)},${fixed(PLOT_BOTTOM)} L${fixed(first.x)},${fixed(PLOT_BOTTOM)} Z`;
}

/** Seven vertical grid lines across the span and one horizontal line per 100 °F. */
export function gridLines(axis: TempAxis): { x1: number; y1: number; x2: number; y2: number }[] {
  const lines = [];
  for (let k = 0; k <= 6; k++) {
    const x = MARGIN.left + (k / 6) * PLOT_W;
    lines.push({ x1: x, y1: MARGIN.top, x2: x, y2: PLOT_BOTTOM });
  }
  for (let t = axis.minTempF; t <= axis.maxTempF; t += 100) {
    const y = tempToY(t, axis);
    lines.push({ x1: MARGIN.left, y1: y, x2: PLOT_RIGHT, y2: y });
  }
  return lines;
}
