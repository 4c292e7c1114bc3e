import { describe, expect, it } from "vitest";
import { seededRandom } from "../seasonal/random";
import {
  CatMachine,
  type CatClock,
  type CatView,
  FRAME,
  POKE_MS,
  RUN_FRAME_MS,
  RUN_SPEED,
  settleSteps,
  SLEEP_FRAME_MS,
  STARTLE_MS,
  WAKE_MAX_MS,
  WAKE_MIN_MS,
} from "./catMachine";

/** A clock that only moves when told; timers run in due order. */
class FakeClock implements CatClock {
  now = 0;
  private timers = new Map<number, { at: number; fn: () => void }>();
  private next = 1;
  setTimeout(fn: () => void, ms: number) {
    const id = this.next++;
    this.timers.set(id, { at: this.now + ms, fn });
    return id;
  }
  clearTimeout(id: unknown) {
    this.timers.delete(id as number);
  }
  get pending() {
    return this.timers.size;
  }
  advance(ms: number) {
    const end = this.now + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at || a[0] - b[0]);
      if (!due.length) break;
      const [id, t] = due[0];
      this.timers.delete(id);
      this.now = t.at;
      t.fn();
    }
    this.now = end;
  }
}

/** A random source that answers from a list (then repeats the last). */
function scripted(...values: number[]) {
  let i = 0;
  return () => values[Math.min(i++, values.length - 1)];
}

function make(random: () => number, target = 100, reduced = false) {
  const clock = new FakeClock();
  const log: { t: number; view: CatView }[] = [];
  const cat = new CatMachine(clock, random, (view) => log.push({ t: clock.now, view }), target, reduced);
  return { clock, log, cat };
}

/** Runs display frames of the given seconds until the cat stops running; returns the frames. */
function runToArrival(cat: CatMachine, step = 1 / 60) {
  let frames = 0;
  while (cat.running && frames < 10_000) {
    cat.step(step);
    frames++;
  }
  return frames;
}

describe("the cat", () => {
  it("starts asleep at its target and wakes only by chance after 30 to 70 s", () => {
    // first wait at 0.5 → 50 s; the coin says "stay asleep" (0.9); next wait at 0 → 30 s; then wakes (0.1)
    const { clock, cat } = make(scripted(0.5, 0.9, 0, 0.1, 0.2));
    expect(cat.current).toEqual({ state: "sleep", x: 100, frame: FRAME.sleep1, breathing: true });
    clock.advance(WAKE_MIN_MS + 0.5 * (WAKE_MAX_MS - WAKE_MIN_MS) - 1);
    expect(cat.current.state).toBe("sleep");
    clock.advance(1);
    expect(cat.current.state).toBe("sleep");
    clock.advance(WAKE_MIN_MS);
    expect(cat.current).toMatchObject({ state: "settle", frame: FRAME.sit });
    // waking settles with grooming: 0.2 picks washing
    clock.advance(400);
    expect(cat.current.frame).toBe(FRAME.wash);
  });

  it("is startled for 450 ms, runs at 90 px/s facing its way with frames every 140 ms, and arrives exactly", () => {
    const { clock, cat, log } = make(scripted(0.5), 100);
    cat.setTarget(190.5);
    expect(cat.current).toMatchObject({ state: "startle", frame: FRAME.awake });
    clock.advance(STARTLE_MS - 1);
    expect(cat.running).toBe(false);
    clock.advance(1);
    expect(cat.current).toMatchObject({ state: "run", frame: FRAME.right1, x: 100 });
    const frames: number[] = [];
    for (let i = 0; i < 10; i++) {
      cat.step(0.02); // 20 ms a display frame
      frames.push(cat.current.frame);
    }
    expect(cat.current.x).toBeCloseTo(100 + RUN_SPEED * 0.2);
    // 140 ms of running per frame: 7 steps of 20 ms each
    expect(frames).toEqual([3, 3, 3, 3, 3, 3, 4, 4, 4, 4]);
    expect(RUN_FRAME_MS).toBe(140);
    runToArrival(cat, 0.02);
    expect(cat.current.x).toBe(190.5);
    expect(cat.current.state).toBe("settle");
    // running left shows the left frames
    cat.setTarget(10);
    clock.advance(STARTLE_MS);
    cat.step(0.02);
    expect([FRAME.left1, FRAME.left2]).toContain(cat.current.frame);
    expect(log.some((l) => l.view.frame === FRAME.right2)).toBe(true);
  });

  it("takes at most 0.05 s per display frame, however long the pause", () => {
    const { clock, cat } = make(scripted(0.5), 0);
    cat.setTarget(300);
    clock.advance(STARTLE_MS);
    cat.step(5);
    expect(cat.current.x).toBeCloseTo(RUN_SPEED * 0.05);
    expect(runToArrival(cat, 1)).toBe(Math.ceil((300 - RUN_SPEED * 0.05) / (RUN_SPEED * 0.05)));
  });

  it("heads for a new target while running, and ignores one within 2 px while asleep", () => {
    const { clock, cat, log } = make(scripted(0.5), 100);
    cat.setTarget(101.5);
    expect(cat.current.state).toBe("sleep");
    expect(log).toHaveLength(0);
    cat.setTarget(300);
    clock.advance(STARTLE_MS);
    cat.step(0.05);
    cat.setTarget(50);
    expect(cat.current.state).toBe("run");
    cat.step(0.05);
    expect(cat.current.frame === FRAME.left1 || cat.current.frame === FRAME.left2).toBe(true);
    runToArrival(cat);
    expect(cat.current.x).toBe(50);
  });

  it("settles with the state sequence and timings of each grooming routine", () => {
    const sequence = (grooming: boolean, pick: number) =>
      settleSteps(grooming, () => pick).steps.map((s) => [s.at, s.frame]);
    expect(sequence(false, 0)).toEqual([
      [400, FRAME.yawn],
      [1000, FRAME.sit],
    ]);
    expect(settleSteps(false, () => 0).sleepAt).toBe(1450);
    const wash = sequence(true, 0.1);
    expect(wash.slice(0, 6)).toEqual([400, 720, 1040, 1360, 1680, 2000].map((t, i) => [t, i % 2 ? FRAME.sit : FRAME.wash]));
    expect(wash.slice(6)).toEqual([
      [2320, FRAME.sit],
      [2670, FRAME.yawn],
      [3270, FRAME.sit],
    ]);
    expect(settleSteps(true, () => 0.1).sleepAt).toBe(3720);
    const scratch = sequence(true, 0.9);
    expect(scratch.slice(0, 8)).toEqual(
      [400, 580, 760, 940, 1120, 1300, 1480, 1660].map((t, i) => [t, i % 2 ? FRAME.scratch2 : FRAME.scratch1]),
    );
    expect(scratch.slice(8)).toEqual([
      [1840, FRAME.sit],
      [2190, FRAME.yawn],
      [2790, FRAME.sit],
    ]);
  });

  it("plays the whole settle on the clock after a poke, then sleeps with only the wake timer left", () => {
    // poke → 650 ms awake → grooming? 0.9 no → yawn at 400, sit at 1000, sleep at 1450
    const { clock, cat, log } = make(scripted(0.9, 0.5), 100);
    cat.poke();
    expect(cat.current).toMatchObject({ state: "poke", frame: FRAME.awake });
    clock.advance(POKE_MS + 1450);
    expect(log.map((l) => [l.t, l.view.state, l.view.frame])).toEqual([
      [0, "poke", FRAME.awake],
      [650, "settle", FRAME.sit],
      [1050, "settle", FRAME.yawn],
      [1650, "settle", FRAME.sit],
      [2100, "sleep", FRAME.sleep1],
    ]);
    expect(log[log.length - 1].view.breathing).toBe(true);
    // left asleep: only the chance to wake is timed
    expect(clock.pending).toBe(1);
  });

  it("breathes while asleep with nothing timed for it, and stops breathing when it wakes", () => {
    const { clock, cat, log } = make(scripted(0.5, 0.1, 0.9), 100);
    expect(cat.current.breathing).toBe(true);
    expect(clock.pending).toBe(1);
    clock.advance(SLEEP_FRAME_MS * 3);
    expect(log).toEqual([]);
    cat.setTarget(200);
    expect(cat.current).toMatchObject({ state: "startle", breathing: false });
    cat.poke();
    clock.advance(STARTLE_MS);
    expect(log.every((l) => !l.view.breathing)).toBe(true);
  });

  it("cannot be poked while startled or running", () => {
    const { clock, cat } = make(scripted(0.5), 0);
    cat.setTarget(100);
    cat.poke();
    expect(cat.current.state).toBe("startle");
    clock.advance(STARTLE_MS);
    cat.poke();
    expect(cat.current.state).toBe("run");
  });

  it("jumps while asleep when the bar resizes, and keeps running to the new target otherwise", () => {
    const { clock, cat } = make(scripted(0.5), 100);
    cat.resize(140);
    expect(cat.current).toMatchObject({ state: "sleep", x: 140 });
    cat.setTarget(200);
    clock.advance(STARTLE_MS);
    cat.resize(180);
    expect(cat.current.state).toBe("run");
    runToArrival(cat);
    expect(cat.current.x).toBe(180);
  });

  it("with reduced motion sits asleep exactly over its target and arms no timer", () => {
    const { clock, cat } = make(seededRandom(7), 100, true);
    expect(clock.pending).toBe(0);
    cat.setTarget(250);
    expect(cat.current).toEqual({ state: "sleep", x: 250, frame: FRAME.sleep1, breathing: false });
    cat.poke();
    expect(cat.current.state).toBe("sleep");
    expect(clock.pending).toBe(0);
    // asked for while running: it stops asleep at the target at once
    cat.setReducedMotion(false);
    expect(cat.current.breathing).toBe(true);
    cat.setTarget(50);
    clock.advance(STARTLE_MS);
    cat.step(0.05);
    cat.setReducedMotion(true);
    expect(cat.current).toEqual({ state: "sleep", x: 50, frame: FRAME.sleep1, breathing: false });
    expect(clock.pending).toBe(0);
  });
});
