import { render, screen } from "@testing-library/preact";
import { describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { formatTotalTime, StatsSheet } from "./StatsSheet";

describe("StatsSheet", () => {
  test.each([
    [0, "0h 0m 0s"],
    [59, "0h 0m 59s"],
    [3600, "1h 0m 0s"],
    [3725, "1h 2m 5s"],
    [90061, "25h 1m 1s"],
  ])("total time %i s reads %s", (seconds, text) => {
    expect(formatTotalTime(seconds)).toBe(text);
  });

  test("without statistics it says so", () => {
    installFakeHost();
    render(<StatsSheet stats={null} />);
    expect(screen.getByText("No stats yet. Complete a heating session to see them.")).toBeTruthy();
  });

  test("shows the seven values with their labels, a known mode by name and an unknown one as its number", async () => {
    installFakeHost();
    const stats = {
      favoriteTempF: 480,
      totalHeatingCycles: 12345,
      mostCyclesInADay: 7,
      totalChargeCycles: 12,
      favoriteHeatingProfile: 177,
      favoriteHoldTime: 30,
      totalTimeSeconds: 3725,
    };
    const { rerender } = render(<StatsSheet stats={stats} />);
    await settle();
    const pairs = [...document.querySelectorAll(".stat")].map((el) => [
      el.querySelector("dt")!.textContent,
      el.querySelector("dd")!.textContent,
    ]);
    expect(pairs).toEqual([
      ["Favorite temp", "480°F"],
      ["Total cycles", new Intl.NumberFormat().format(12345)],
      ["Most in a day", "7"],
      ["Charge cycles", "12"],
      ["Favorite profile", "Ascent"],
      ["Favorite hold", "30s"],
      ["Total time", "1h 2m 5s"],
    ]);
    rerender(<StatsSheet stats={{ ...stats, favoriteHeatingProfile: 99 }} />);
    expect(screen.getByText("99")).toBeTruthy();
  });
});
