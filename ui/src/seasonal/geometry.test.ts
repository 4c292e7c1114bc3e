import { describe, expect, it } from "vitest";
import { batFlight, batWait, lightBulbs, SNOWFLAKES, snowflakes, wirePath } from "./geometry";
import { seededRandom } from "./random";

describe("the string of lights", () => {
  it("hangs a bulb every 40 px from 12 px, at 3 then alternately 6 and 3 px, colours cycling", () => {
    const bulbs = lightBulbs(460);
    expect(bulbs.map((b) => b.x)).toEqual([12, 52, 92, 132, 172, 212, 252, 292, 332, 372, 412, 452]);
    expect(bulbs.map((b) => b.y).slice(0, 5)).toEqual([3, 6, 3, 6, 3]);
    expect(bulbs.map((b) => b.colour).slice(0, 5)).toEqual(["#f0a93a", "#e8c074", "#d98c2a", "#f2b950", "#f0a93a"]);
  });

  it("twinkles bulb i with period 3.2 + ((37 i) mod 23) / 10 s and offset -((53 i) mod 41) / 10 s", () => {
    const bulbs = lightBulbs(460);
    const numbers = bulbs.slice(0, 4).map((b) => [b.period, b.delay]);
    expect(numbers[0][0]).toBeCloseTo(3.2);
    expect(numbers[0][1]).toBeCloseTo(0);
    expect(numbers[1][0]).toBeCloseTo(4.6); // 37 mod 23 = 14
    expect(numbers[1][1]).toBeCloseTo(-1.2); // 53 mod 41 = 12
    expect(numbers[2][0]).toBeCloseTo(3.7); // 74 mod 23 = 5
    expect(numbers[2][1]).toBeCloseTo(-2.4); // 106 mod 41 = 24
    expect(numbers[3][0]).toBeCloseTo(5.1); // 111 mod 23 = 19
    expect(numbers[3][1]).toBeCloseTo(-3.6); // 159 mod 41 = 36
  });

  it("has at least two bulbs however narrow, and a wire through every bulb to both edges", () => {
    expect(lightBulbs(0)).toHaveLength(2);
    expect(lightBulbs(52)).toHaveLength(2);
    expect(lightBulbs(92)).toHaveLength(3);
    const d = wirePath(lightBulbs(100), 100);
    expect(d.startsWith("M0 2")).toBe(true);
    expect(d.endsWith(" 100 2")).toBe(true);
    expect(d.match(/Q/g)).toHaveLength(4);
  });
});

describe("snow and bats", () => {
  it("drops 34 flakes, every fifth 3 px, with opacity 0.45 to 0.95 and 7 to 14 s falls", () => {
    const flakes = snowflakes(seededRandom(42));
    expect(flakes).toHaveLength(SNOWFLAKES);
    expect(flakes.filter((f) => f.size === 3)).toHaveLength(7);
    expect(flakes[0].size).toBe(3);
    expect(flakes[1].size).toBe(2);
    for (const f of flakes) {
      expect(f.opacity).toBeGreaterThanOrEqual(0.45);
      expect(f.opacity).toBeLessThan(0.95);
      expect(f.duration).toBeGreaterThanOrEqual(7);
      expect(f.duration).toBeLessThan(14);
      expect(f.delay).toBeLessThanOrEqual(0);
      expect(f.delay).toBeGreaterThan(-f.duration);
    }
  });

  it("sends the first bat after 6 to 12 s, then every 40 to 90 s, 70 to 160 px from the top", () => {
    expect(batWait(() => 0, true)).toBe(6000);
    expect(batWait(() => 0.999999, true)).toBeCloseTo(12000, -1);
    expect(batWait(() => 0, false)).toBe(40000);
    expect(batWait(() => 0.5, false)).toBe(65000);
    expect(batFlight(() => 0)).toEqual({ top: 70, leftToRight: true });
    expect(batFlight(() => 0.75)).toEqual({ top: 137.5, leftToRight: false });
  });
});
