// The walking cat's behaviour: sleep, startle, run, poke and settle, on an injected clock and
// random source so that every timing can be checked without waiting.

export const FRAME = {
  awake: 0,
  left1: 1,
  left2: 2,
  right1: 3,
  right2: 4,
  sleep1: 5,
  sleep2: 6,
  sit: 7,
  yawn: 8,
  wash: 9,
  scratch1: 10,
  scratch2: 11,
} as const;

export const FRAME_WIDTH = 32;
export const FRAME_HEIGHT = 36;
export const SLEEP_FRAME_MS = 900;
export const WAKE_MIN_MS = 30_000;
export const WAKE_MAX_MS = 70_000;
export const STARTLE_MS = 450;
export const POKE_MS = 650;
export const RUN_SPEED = 90; // px per second
export const RUN_FRAME_MS = 140;
export const MAX_STEP_S = 0.05;
export const NEAR_PX = 2;

export type CatState = "sleep" | "startle" | "run" | "poke" | "settle";

export interface CatClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export interface CatView {
  state: CatState;
  x: number;
  frame: number;
  /**
   * Asleep with motion allowed: frame sleep1 alternates with sleep2 every SLEEP_FRAME_MS, drawn by
   * the sheet's animated sleeping image (ui/art/make_art.py), so nothing is timed for it here.
   */
  breathing: boolean;
}

interface Step {
  at: number; // ms from the start of settling
  frame: number;
}

/** The frames of settling after 400 ms of sitting, then sleep; grooming picks one routine. */
export function settleSteps(grooming: boolean, random: () => number): { steps: Step[]; sleepAt: number } {
  const steps: Step[] = [];
  let at = 400;
  if (grooming) {
    const washing = random() < 0.5;
    const [a, b, count, gap] = washing
      ? [FRAME.wash, FRAME.sit, 6, 320]
      : [FRAME.scratch1, FRAME.scratch2, 8, 180];
    for (let i = 0; i < count; i++) steps.push({ at: at + i * gap, frame: i % 2 === 0 ? a : b });
    at += count * gap;
    steps.push({ at, frame: FRAME.sit });
    at += 350;
  }
  steps.push({ at, frame: FRAME.yawn });
  at += 600;
  steps.push({ at, frame: FRAME.sit });
  at += 450;
  return { steps, sleepAt: at };
}

export class CatMachine {
  private view: CatView;
  private target: number;
  private timers: unknown[] = [];
  private runMs = 0;
  private reduced: boolean;

  constructor(
    private readonly clock: CatClock,
    private readonly random: () => number,
    private readonly onChange: (view: CatView) => void,
    target: number,
    reducedMotion: boolean,
  ) {
    this.target = target;
    this.reduced = reducedMotion;
    this.view = { state: "sleep", x: target, frame: FRAME.sleep1, breathing: !reducedMotion };
    this.sleep();
  }

  get current(): CatView {
    return this.view;
  }

  /** True while the cat needs a display frame for each step of its run. */
  get running(): boolean {
    return this.view.state === "run";
  }

  /** The current view's button moved the target (the view changed). */
  setTarget(x: number): void {
    this.target = x;
    const { state } = this.view;
    if (this.reduced) return this.sleepAt(x);
    if (state === "run" || state === "startle") return;
    if (state === "sleep" && Math.abs(this.view.x - x) <= NEAR_PX) return;
    this.startle();
  }

  /** The bar changed size: the target moves with it, and a sleeping cat jumps there. */
  resize(x: number): void {
    this.target = x;
    if (this.reduced || this.view.state === "sleep") this.sleepAt(x);
  }

  poke(): void {
    const { state } = this.view;
    if (this.reduced || state === "run" || state === "startle") return;
    this.clearTimers();
    this.show({ state: "poke", frame: FRAME.awake, breathing: false });
    this.after(POKE_MS, () => this.settle(this.random() < 0.5));
  }

  setReducedMotion(reduced: boolean): void {
    if (reduced === this.reduced) return;
    this.reduced = reduced;
    if (reduced) this.sleepAt(this.target);
    else this.sleep();
  }

  /** One display frame of running; seconds since the last one. */
  step(seconds: number): void {
    if (this.view.state !== "run") return;
    const dt = Math.min(Math.max(seconds, 0), MAX_STEP_S);
    const distance = this.target - this.view.x;
    const move = RUN_SPEED * dt;
    if (Math.abs(distance) <= move) {
      this.show({ x: this.target });
      this.settle(this.random() < 0.5);
      return;
    }
    const direction = Math.sign(distance);
    this.runMs += dt * 1000;
    const second = Math.floor(this.runMs / RUN_FRAME_MS) % 2 === 1;
    const frame = direction > 0 ? (second ? FRAME.right2 : FRAME.right1) : second ? FRAME.left2 : FRAME.left1;
    this.show({ x: this.view.x + direction * move, frame });
  }

  stop(): void {
    this.clearTimers();
  }

  private sleepAt(x: number): void {
    this.clearTimers();
    this.show({ state: "sleep", x, frame: FRAME.sleep1, breathing: !this.reduced });
    this.sleep();
  }

  // Asleep: breathing (the animated image) until the next chance to wake, the only timer. Even a
  // timed frame change every 900 ms cost a re-rendered window frame each time, most of the idle
  // application's processor. Under reduced motion the cat lies still and nothing is timed.
  private sleep(): void {
    this.clearTimers();
    this.show({ state: "sleep", frame: FRAME.sleep1, breathing: !this.reduced });
    if (this.reduced) return;
    const wait = WAKE_MIN_MS + this.random() * (WAKE_MAX_MS - WAKE_MIN_MS);
    this.after(wait, () => (this.random() < 0.5 ? this.settle(true) : this.sleep()));
  }

  private startle(): void {
    this.clearTimers();
    this.show({ state: "startle", frame: FRAME.awake, breathing: false });
    this.after(STARTLE_MS, () => {
      this.runMs = 0;
      this.show({ state: "run" });
      this.step(0);
    });
  }

  private settle(grooming: boolean): void {
    this.clearTimers();
    this.show({ state: "settle", frame: FRAME.sit, breathing: false });
    const { steps, sleepAt } = settleSteps(grooming, this.random);
    for (const s of steps) this.after(s.at, () => this.show({ frame: s.frame }));
    this.after(sleepAt, () => this.sleep());
  }

  private after(ms: number, fn: () => void): void {
    this.timers.push(this.clock.setTimeout(fn, ms));
  }

  private clearTimers(): void {
    for (const id of this.timers) this.clock.clearTimeout(id);
    this.timers = [];
  }

  private show(change: Partial<CatView>): void {
    const next = { ...this.view, ...change };
    const same = (Object.keys(next) as (keyof CatView)[]).every((key) => next[key] === this.view[key]);
    if (same) return;
    this.view = next;
    this.onChange(next);
  }
}
