import { expect, test } from "vitest";
import { emptyRing, nextRing, ringProgress, type RingMemory } from "./countdownRing";

// Each row: the rig's heating flag and countdown, then the ring's total and progress after it.
type Row = [heating: boolean, countdown: number, total: number, progress: number | null];

function play(rows: Row[]) {
  let ring: RingMemory = emptyRing;
  for (const [heating, countdown, total, progress] of rows) {
    ring = nextRing(ring, heating, countdown);
    expect([ring.total, ringProgress(ring, heating, countdown)], `${heating} ${countdown}`).toEqual([total, progress]);
  }
}

test("a 30 s session: empty at 30 s, a third at 20 s, full at 0; +10 makes the total 40", () => {
  play([
    [false, 0, 0, null],
    [true, 0, 0, null], // heating is published before the first countdown
    [true, 30, 30, 0],
    [true, 20, 30, 10 / 30],
    [true, 30, 40, 10 / 40], // time added at 20 s remaining
    [true, 15, 40, 25 / 40],
    [true, 0, 40, 1],
    [false, 0, 0, null],
  ]);
});

test("the next session measures from its own first countdown", () => {
  play([
    [true, 45, 45, 0],
    [true, 40, 45, 5 / 45],
    [false, 40, 0, null],
    [true, 60, 60, 0],
    [true, 0, 60, 1],
    [true, 10, 60, 50 / 60], // a countdown after a 0 reading is not time added
  ]);
});
