// Press-and-hold stepping of the target temperature: one step at once, another after 350 ms,
// then faster and faster (180 ms down to 50 ms over the first 2 s). The rig is not sent every
// step: at most one temperature per 80 ms, and the last one on release. For 400 ms after a
// release the field keeps the stepped value, so a late echo from the rig does not undo it.

export const FIRST_REPEAT_MS = 350;
export const SEND_SPACING_MS = 80;
export const RELEASE_GUARD_MS = 400;

/** The wait before the next repeated step, shrinking from 180 ms to 50 ms over 2 s of holding. */
export function repeatDelay(heldMs: number): number {
  return 180 - 130 * Math.min(1, heldMs / 2000);
}

export interface StepRun {
  direction: 1 | -1;
  /** Starting value in the screen unit. */
  from: number;
  min: number;
  max: number;
}

export interface StepperEvents {
  /** A value in the screen unit, for C++ to convert and send. */
  send: (value: number) => void;
  show: (value: number) => void;
  /** stepping or guarded changed */
  changed: () => void;
}

export class TargetStepper {
  stepping = false;
  guarded = false;
  private run: StepRun | null = null;
  private value = 0;
  private pending: number | null = null;
  private lastSendAt = -Infinity;
  private pressedAt = 0;
  private repeatTimer: ReturnType<typeof setTimeout> | undefined;
  private guardTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly events: StepperEvents) {}

  press(run: StepRun): void {
    this.release();
    this.run = run;
    this.stepping = true;
    this.value = run.from;
    this.lastSendAt = -Infinity;
    this.pressedAt = Date.now();
    this.events.changed();
    this.step();
    this.repeatTimer = setTimeout(this.repeat, FIRST_REPEAT_MS);
  }

  /** Ends stepping: the value not yet sent goes out now, and the guard starts. */
  release(): void {
    if (!this.stepping) return;
    const unsent = this.pending;
    this.stop();
    if (unsent !== null) this.sendNow(unsent);
    clearTimeout(this.guardTimer);
    this.guarded = true;
    this.guardTimer = setTimeout(() => {
      this.guarded = false;
      this.events.changed();
    }, RELEASE_GUARD_MS);
    this.events.changed();
  }

  /** Ends stepping without sending what is pending (a session started meanwhile). */
  cancel(): void {
    if (!this.stepping) return;
    this.stop();
    this.events.changed();
  }

  dispose(): void {
    clearTimeout(this.repeatTimer);
    clearTimeout(this.guardTimer);
  }

  private stop() {
    clearTimeout(this.repeatTimer);
    this.stepping = false;
    this.pending = null;
    this.run = null;
  }

  private repeat = () => {
    this.step();
    this.repeatTimer = setTimeout(this.repeat, repeatDelay(Date.now() - this.pressedAt));
  };

  private step() {
    const run = this.run!;
    this.value = Math.min(run.max, Math.max(run.min, this.value + run.direction));
    this.events.show(this.value);
    this.pending = this.value;
    if (Date.now() - this.lastSendAt >= SEND_SPACING_MS) this.sendNow(this.pending);
  }

  private sendNow(value: number) {
    this.pending = null;
    this.lastSendAt = Date.now();
    this.events.send(value);
  }
}
