// The snow falls in showers: after start and after each view change it snows for a while, then
// every flake finishes the fall it is in and rests until the next shower. Snow across the whole
// window repaints the whole window on every step; that is affordable for a shower, not forever.
import type { Snowflake } from "./geometry";
import type { Random } from "./random";

export const SNOW_SHOWER_MS = 15_000;

export class SnowShower {
  /** When each flake's current fall started (ms), or null while it rests. */
  private readonly starts: (number | null)[];
  private until: number;

  constructor(
    private readonly flakes: Snowflake[],
    private readonly random: Random,
    now: number,
  ) {
    // The first shower is already under way: each flake part-way through its fall.
    this.starts = flakes.map((f) => now + f.delay * 1000);
    this.until = now + SNOW_SHOWER_MS;
  }

  /** It snows again from now: resting flakes set off from the top, spread over their fall time. */
  restart(now: number): void {
    this.until = now + SNOW_SHOWER_MS;
    this.flakes.forEach((f, i) => {
      if (this.starts[i] === null) this.starts[i] = now + this.random() * f.duration * 1000;
    });
  }

  /** How far down its fall each flake is at now (0 top, 1 bottom), or null while it rests. */
  positions(now: number): (number | null)[] {
    return this.flakes.map((f, i) => {
      const ms = f.duration * 1000;
      let start = this.starts[i];
      // A new fall begins only while it snows.
      while (start !== null && now >= start + ms) start = start + ms < this.until ? start + ms : null;
      this.starts[i] = start;
      return start === null ? null : Math.max(0, (now - start) / ms);
    });
  }

  /** Whether any flake is still falling (or about to) at the last positions asked. */
  get falling(): boolean {
    return this.starts.some((s) => s !== null);
  }
}
