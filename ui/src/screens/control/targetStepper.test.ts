import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { TargetStepper, type StepRun } from "./targetStepper";

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

function stepper() {
  const shown: { at: number; value: number }[] = [];
  const sent: { at: number; value: number }[] = [];
  const s = new TargetStepper({
    send: (value) => sent.push({ at: Date.now(), value }),
    show: (value) => shown.push({ at: Date.now(), value }),
    changed: () => {},
  });
  return { s, shown, sent };
}

const fahrenheit = (from: number, direction: 1 | -1 = 1): StepRun => ({
  direction,
  from,
  min: 300,
  max: 650,
});

describe("press-and-hold stepping", () => {
  test("steps at once, again after 350 ms, then faster down to every 50 ms after 2 s", () => {
    const { s, shown } = stepper();
    s.press(fahrenheit(450));
    expect(shown).toEqual([{ at: 0, value: 451 }]);
    vi.advanceTimersByTime(349);
    expect(shown).toHaveLength(1);
    vi.advanceTimersByTime(3000 - 349);
    const times = shown.map((x) => x.at);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    expect(gaps[0]).toBe(350);
    expect(gaps[1]).toBeCloseTo(180 - (130 * 350) / 2000, 0);
    gaps.slice(2).forEach((gap, i) => expect(gap).toBeLessThanOrEqual(gaps[i + 1]));
    expect(new Set(gaps.filter((_, i) => times[i] >= 2000))).toEqual(new Set([50]));
    expect(shown.map((x) => x.value)).toEqual(shown.map((_, i) => 451 + i));
  });

  test("holding for 3 s sends at most every 80 ms, and the last shown value once more on release", () => {
    const { s, shown, sent } = stepper();
    s.press(fahrenheit(600, -1));
    vi.advanceTimersByTime(3000);
    // Stop where the last step shown has not gone out yet.
    while (sent[sent.length - 1].value === shown[shown.length - 1].value) vi.advanceTimersByTime(10);
    const gaps = sent.slice(1).map((x, i) => x.at - sent[i].at);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(80);
    expect(sent.length).toBeLessThan(shown.length);
    const beforeRelease = sent.length;
    s.release();
    expect(sent).toHaveLength(beforeRelease + 1);
    expect(sent[sent.length - 1].value).toBe(shown[shown.length - 1].value);
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(beforeRelease + 1);
  });

  test("a release right after a sent step sends nothing more", () => {
    const { s, sent } = stepper();
    s.press(fahrenheit(450));
    s.release();
    expect(sent.map((x) => x.value)).toEqual([451]);
  });

  // C++ converts the sent screen value (343 °C is 649 °F).
  test("in °C holding + from 340 stops at the range's top and sends it last", () => {
    const { s, shown, sent } = stepper();
    s.press({ direction: 1, from: 340, min: 149, max: 343 });
    vi.advanceTimersByTime(1500);
    s.release();
    expect(Math.max(...shown.map((x) => x.value))).toBe(343);
    expect(shown[shown.length - 1].value).toBe(343);
    expect(sent[sent.length - 1].value).toBe(343);
  });

  test("a session that starts while stepping drops the unsent value", () => {
    const { s, shown, sent } = stepper();
    s.press(fahrenheit(450));
    vi.advanceTimersByTime(2500);
    while (sent[sent.length - 1].value === shown[shown.length - 1].value) vi.advanceTimersByTime(10);
    const count = sent.length;
    s.cancel();
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(count);
    expect(s.stepping).toBe(false);
    expect(s.guarded).toBe(false);
  });

  test("the 400 ms guard follows every release and restarts with the next one", () => {
    const { s } = stepper();
    s.press(fahrenheit(450));
    s.release();
    expect(s.guarded).toBe(true);
    vi.advanceTimersByTime(300);
    s.press(fahrenheit(451));
    s.release();
    vi.advanceTimersByTime(399);
    expect(s.guarded).toBe(true);
    vi.advanceTimersByTime(1);
    expect(s.guarded).toBe(false);
  });
});
