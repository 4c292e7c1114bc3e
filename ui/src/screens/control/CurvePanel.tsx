import type { Vocabulary } from "../../profiles/vocabulary";
import type { CurvePoint } from "../../rig/rigState";

// The panel the Custom mode shows under the upper part. For now it draws the profile's curve
// as the rig reported it; editing arrives with the curve editor.

const W = 300;
const H = 100;

function pointsOf(curve: CurvePoint[], limits: Vocabulary["curve"]): string {
  const span = limits.maxTempF - limits.minTempF;
  return curve
    .map((p) => `${(p.timeSecs / limits.maxTimeSecs) * W},${H - ((p.tempF - limits.minTempF) / span) * H}`)
    .join(" ");
}

export function CurvePanel({ curve, vocabulary }: { curve: CurvePoint[]; vocabulary: Vocabulary | null }) {
  return (
    <section class="curve-panel card" aria-label="Heat curve">
      <svg viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" aria-hidden="true">
        {[0.25, 0.5, 0.75].map((f) => (
          <line key={f} class="curve-grid" x1="0" x2={W} y1={H * f} y2={H * f} />
        ))}
        {vocabulary && curve.length > 1 && <polyline class="curve-line" points={pointsOf(curve, vocabulary.curve)} />}
      </svg>
    </section>
  );
}
