import { describe, expect, test } from "vitest";
import {
  areaPath,
  gridLines,
  hitTest,
  linePath,
  pointerToChart,
  tempToY,
  timeToX,
  xToTime,
  yToTemp,
} from "./chartGeometry";

const axis = { minTempF: 250, maxTempF: 650 };

describe("chart geometry", () => {
  test.each([
    // [seconds, span, x]
    [0, 15, 10],
    [15, 15, 310],
    [7.5, 15, 160],
    [45, 90, 160],
    [30, 60, 160],
  ])("%s s of a %s s span is at x = %s, and back", (t, span, x) => {
    expect(timeToX(t, span)).toBeCloseTo(x, 9);
    expect(xToTime(x, span)).toBeCloseTo(t, 9);
  });

  test.each([
    // [°F, y]
    [650, 12],
    [250, 156],
    [450, 84],
    [350, 120],
  ])("%s °F is at y = %s, and back", (temp, y) => {
    expect(tempToY(temp, axis)).toBeCloseTo(y, 9);
    expect(yToTemp(y, axis)).toBeCloseTo(temp, 9);
  });

  test("a pointer maps into chart units in a box stretched both ways", () => {
    const box = { left: 100, top: 50, width: 640, height: 84 };
    expect(pointerToChart(100, 50, box)).toEqual({ x: 0, y: 0 });
    expect(pointerToChart(740, 134, box)).toEqual({ x: 320, y: 168 });
    expect(pointerToChart(420, 92, box)).toEqual({ x: 160, y: 84 });
  });

  test("the nearest point within 26 units is hit", () => {
    const points = [
      { x: 10, y: 84 },
      { x: 40, y: 84 },
      { x: 310, y: 12 },
    ];
    expect(hitTest(points, { x: 24, y: 84 })).toBe(0);
    expect(hitTest(points, { x: 26, y: 84 })).toBe(1);
    expect(hitTest(points, { x: 310, y: 38 })).toBe(2);
    expect(hitTest(points, { x: 310, y: 38.01 })).toBeNull();
    expect(hitTest(points, { x: 160, y: 150 })).toBeNull();
  });

  test("the line is written with two decimals and the area closes at the plot's bottom", () => {
    const points = [
      { x: 10, y: 84 },
      { x: 110.333333, y: 66 },
    ];
    expect(linePath(points)).toBe("M10.00,84.00 L110.33,66.00");
    expect(areaPath(points)).toBe("M10.00,84.00 L110.33,66.00 L110.33,156.00 L10.00,156.00 Z");
    expect(areaPath(points.slice(0, 1))).toBe("");
  });

  test("seven vertical and five horizontal grid lines", () => {
    const lines = gridLines(axis);
    const vertical = lines.filter((l) => l.x1 === l.x2);
    const horizontal = lines.filter((l) => l.y1 === l.y2);
    expect(vertical.map((l) => l.x1)).toEqual([10, 60, 110, 160, 210, 260, 310]);
    expect(horizontal.map((l) => l.y1)).toEqual([156, 120, 84, 48, 12]);
  });
});
