import { describe, expect, test } from "vitest";
import { atRightEdge, chooseKind, easeOut, frameStep, growAtEdge, growthRate, settleAt, shownSpan } from "./plotSpan";

/** Runs edge growth on a fake clock of `frameMs` frames for `seconds`, from span `from`. */
function holdAtEdge(from: number, seconds: number, frameMs = 16) {
  let hold = { held: 0, live: from };
  let previous: number | null = null;
  const spans: number[] = [];
  for (let now = 0; now <= seconds * 1000; now += frameMs) {
    hold = growAtEdge(hold, frameStep(now, previous), true, 90);
    previous = now;
    spans.push(hold.live);
  }
  return { hold, spans };
}

describe("plot span", () => {
  test("the live span is shown while set, else the settled one", () => {
    expect(shownSpan(null, 15)).toBe(15);
    expect(shownSpan(22.5, 15)).toBe(22.5);
  });

  test.each([
    [0, 1],
    [0.59, 1],
    [0.6, 1],
    [1, 3.8],
    [2, 10.8],
    [2.6, 15],
    [10, 15],
  ])("after %s s at the edge the span grows %s s per second", (held, rate) => {
    expect(growthRate(held)).toBeCloseTo(rate, 9);
  });

  test("frames count their real length, at most 0.1 s, and nothing the first time", () => {
    expect(frameStep(1000, null)).toBe(0);
    expect(frameStep(1016, 1000)).toBeCloseTo(0.016, 9);
    expect(frameStep(1500, 1000)).toBe(0.1);
  });

  test("held at the edge, the span grows 1 s per second at first, then faster, never past 90", () => {
    expect(holdAtEdge(15, 0.5).hold.live).toBeCloseTo(15.5, 1);
    const second = holdAtEdge(15, 1).hold.live;
    expect(second).toBeGreaterThan(16.2);
    expect(second).toBeLessThan(17);
    const { spans } = holdAtEdge(15, 10);
    const perFrame = spans.slice(1).map((s, i) => s - spans[i]);
    expect(Math.max(...perFrame)).toBeLessThanOrEqual(15 * 0.016 + 1e-9);
    expect(spans[spans.length - 1]).toBe(90);
  });

  test("leaving the edge drops the time held", () => {
    expect(growAtEdge({ held: 1.2, live: 30 }, 0.016, false, 90)).toEqual({ held: 0, live: 30 });
    expect(growAtEdge({ held: 1.2, live: 90 }, 0.016, true, 90)).toEqual({ held: 0, live: 90 });
  });

  test("the edge zone is the last 15 units of the plot", () => {
    expect(atRightEdge(294.9)).toBe(false);
    expect(atRightEdge(295)).toBe(true);
  });

  test("a settle eases out over 250 ms", () => {
    expect(easeOut(0)).toBe(0);
    expect(easeOut(0.5)).toBe(0.75);
    expect(easeOut(1)).toBe(1);
    expect(settleAt(40, 20, 0)).toEqual({ span: 40, done: false });
    expect(settleAt(40, 20, 125)).toEqual({ span: 25, done: false });
    expect(settleAt(40, 20, 250)).toEqual({ span: 20, done: true });
    expect(settleAt(40, 20, 400)).toEqual({ span: 20, done: true });
  });

  test.each([
    [3, 2, null],
    [4, 0, "stretch"],
    [0, -4, "shift"],
    [3, 3, "shift"],
    [-5, 2, "stretch"],
  ])("a locked last point moved by (%s, %s) drags as %s", (dx, dy, kind) => {
    expect(chooseKind(dx, dy)).toBe(kind);
  });
});
