// Where the moving decorations are at a given time, the snow and the shared ticks,
// on a fake clock.
import { describe, expect, it } from "vitest";
import {
  batOffset,
  flakeOffset,
  lightBulbs,
  SCENE_FRAME_MS,
  SCENE_LOOP_MS,
  sceneFrame,
  snowflakes,
  spiderPose,
  twinkleOpacity,
} from "./geometry";
import { seededRandom } from "./random";
import { snowPositions } from "./snow";
import { Ticker } from "./ticker";

describe("the lights' twinkle", () => {
  it("dims each bulb to 0.35 at the middle of its period, counted from its start offset", () => {
    const [first, second] = lightBulbs(460); // periods 3.2 and 4.6 s, offsets 0 and -1.2 s
    const cases: [typeof first, number, number][] = [
      [first, 0, 1],
      [first, 1.6, 0.35],
      [first, 3.2, 1],
      [first, 0.8, 0.68], // half-way down
      [first, 3.2 * 7 + 1.6, 0.35],
      [second, 2.3 - 1.2, 0.35], // the offset puts it 1.2 s into its cycle at 0
      [second, -1.2, 1],
      [second, 4.6 - 1.2, 1],
    ];
    for (const [bulb, t, opacity] of cases) expect(twinkleOpacity(bulb, t), `${bulb.period} s at ${t} s`).toBeCloseTo(opacity, 2);
  });

  it("stays between 0.35 and 1 and moves smoothly", () => {
    const bulb = lightBulbs(460)[3];
    let last = twinkleOpacity(bulb, 0);
    for (let t = 0.25; t < 20; t += 0.25) {
      const o = twinkleOpacity(bulb, t);
      expect(o).toBeGreaterThanOrEqual(0.35);
      expect(o).toBeLessThanOrEqual(1);
      expect(Math.abs(o - last)).toBeLessThan(0.2);
      last = o;
    }
  });
});

describe("paths of the moving decorations", () => {
  it("drops a flake from the top to 12 px below the window, swaying 12 px right half-way", () => {
    expect(flakeOffset(0, 900)).toEqual({ x: 0, y: 0 });
    expect(flakeOffset(0.5, 900)).toEqual({ x: 12, y: 450 });
    expect(flakeOffset(1, 900)).toEqual({ x: 0, y: 912 });
    expect(flakeOffset(0.25, 900)).toEqual({ x: 6, y: 225 });
  });

  it("loops the spider every 17 s: up, dropped at 20 %, swaying, back up at 80 %", () => {
    const at = (p: number) => spiderPose(17 * p);
    expect(at(0)).toEqual({ y: -44, angle: 0 });
    expect(at(0.2)).toEqual({ y: 10, angle: 0 });
    expect(at(0.35)).toEqual({ y: 10, angle: 6 });
    expect(at(0.5)).toEqual({ y: 10, angle: -6 });
    expect(at(0.9)).toEqual({ y: -44, angle: 0 });
    expect(spiderPose(17 + 17 * 0.35)).toEqual(at(0.35));
  });

  it("flies a bat from just outside one side to just outside the other", () => {
    expect(batOffset(0, 460, true)).toEqual({ x: -40, y: 0 });
    expect(batOffset(1, 460, true)).toEqual({ x: 500, y: 0 });
    expect(batOffset(0.5, 460, true)).toEqual({ x: 230, y: 8 });
    expect(batOffset(0, 460, false)).toEqual({ x: 500, y: 0 });
    expect(batOffset(1, 460, false)).toEqual({ x: -40, y: 0 });
  });

  it("loops the scenes: their two frames in turn for six beats, then a rest on the first", () => {
    const beats = Array.from({ length: SCENE_LOOP_MS / SCENE_FRAME_MS }, (_, i) => sceneFrame(i * SCENE_FRAME_MS + 1));
    expect(beats.join("")).toBe("010101000000000000000000");
    expect(sceneFrame(SCENE_LOOP_MS + SCENE_FRAME_MS)).toBe(1);
  });
});

describe("the snow", () => {
  const flakes = snowflakes(seededRandom(7));
  const longest = Math.max(...flakes.map((f) => f.duration)) * 1000;

  it("starts with every flake part-way down and never stops: each fall is followed by the next", () => {
    snowPositions(flakes, 0).forEach((p, i) => expect(p).toBeCloseTo(-flakes[i].delay / flakes[i].duration, 6));
    for (const at of [longest, 5 * longest + 123, 60 * 60 * 1000]) {
      const positions = snowPositions(flakes, at);
      expect(positions.every((p) => p >= 0 && p < 1)).toBe(true);
    }
    // A flake at the bottom is back at the top a moment later.
    const f = flakes[0];
    const end = f.delay * 1000 + f.duration * 1000;
    expect(snowPositions([f], end - 1)[0]).toBeGreaterThan(0.99);
    expect(snowPositions([f], end + 1)[0]).toBeLessThan(0.01);
  });
});

/** A clock that only moves when told; interval timers run in due order. */
class FakeClock {
  time = 0;
  now() {
    return this.time;
  }
  private timers = new Map<number, { every: number; next: number; fn: () => void }>();
  private id = 1;
  setInterval(fn: () => void, ms: number) {
    this.timers.set(this.id, { every: ms, next: this.time + ms, fn });
    return this.id++;
  }
  clearInterval(id: unknown) {
    this.timers.delete(id as number);
  }
  advance(ms: number) {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.values()].filter((t) => t.next <= end).sort((a, b) => a.next - b.next)[0];
      if (!due) break;
      this.time = due.next;
      due.next += due.every;
      due.fn();
    }
    this.time = end;
  }
}

describe("the shared ticker", () => {
  it("ticks everyone together, as often as the most demanding asks, and not at all with nobody", () => {
    const clock = new FakeClock();
    const ticker = new Ticker(clock);
    const slow: number[] = [];
    const fast: number[] = [];
    const offSlow = ticker.subscribe(250, (t) => slow.push(t));
    expect(slow).toEqual([0]); // drawn at once
    clock.advance(500);
    expect(slow).toEqual([0, 250, 500]);
    const offFast = ticker.subscribe(100, (t) => fast.push(t));
    clock.advance(300);
    expect(fast).toEqual([500, 600, 700, 800]);
    expect(slow.slice(3)).toEqual([600, 700, 800]); // the same ticks: one frame each
    offFast();
    expect(ticker.intervalMs).toBe(250);
    offSlow();
    expect(ticker.intervalMs).toBe(0);
    clock.advance(1000);
    expect(slow).toHaveLength(6);
  });

  it("stops while the page is hidden and draws at once when it shows again", () => {
    const clock = new FakeClock();
    const ticker = new Ticker(clock);
    const ticks: number[] = [];
    ticker.subscribe(250, (t) => ticks.push(t));
    ticker.setPaused(true);
    clock.advance(5000);
    expect(ticks).toEqual([0]);
    expect(ticker.intervalMs).toBe(0);
    ticker.setPaused(false);
    expect(ticks).toEqual([0, 5000]);
    clock.advance(250);
    expect(ticks).toEqual([0, 5000, 5250]);
  });
});
