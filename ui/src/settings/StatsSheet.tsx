import { useVocabulary } from "../profiles/vocabulary";
import type { RigStats } from "../rig/rigState";

/** "{h}h {m}m {s}s": whole hours, the remaining whole minutes, the remaining seconds. */
export function formatTotalTime(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  return `${h}h ${m}m ${seconds % 60}s`;
}

/** Digit grouping of the system's locale. */
export function grouped(value: number): string {
  return new Intl.NumberFormat(undefined).format(value);
}

export function StatsSheet({ stats }: { stats: RigStats | null }) {
  const vocabulary = useVocabulary();
  if (!stats) return <p class="sheet-empty">No stats yet. Complete a heating session to see them.</p>;
  const mode = vocabulary?.heatModes.find((m) => m.code === stats.favoriteHeatingProfile);
  const items: [string, string][] = [
    [`${stats.favoriteTempF}°F`, "Favorite temp"],
    [grouped(stats.totalHeatingCycles), "Total cycles"],
    [String(stats.mostCyclesInADay), "Most in a day"],
    [String(stats.totalChargeCycles), "Charge cycles"],
    [mode?.name ?? String(stats.favoriteHeatingProfile), "Favorite profile"],
    [`${stats.favoriteHoldTime}s`, "Favorite hold"],
    [formatTotalTime(stats.totalTimeSeconds), "Total time"],
  ];
  return (
    <dl class="stats-grid">
      {items.map(([value, label]) => (
        <div class="stat" key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
