import { areaPath, CHART_H, CHART_W, gridLines, linePath, toChart } from "./chartGeometry";
import type { CurveEditorCall, CurveEditorState } from "./curveEditorState";
import { useCurveDrag } from "./useCurveDrag";

interface Props {
  state: CurveEditorState;
  send: CurveEditorCall;
  latest: () => CurveEditorState | null;
}

function nodeClass(state: CurveEditorState, index: number): string {
  const row = state.rows[index];
  let name = "dcg-node";
  if (state.selected === index) name += " dcg-node-sel";
  if (row?.warn) name += " dcg-node-warn";
  if (row?.locked) name += " dcg-node-locked";
  if (state.disabled) name += " dcg-node-disabled";
  return name;
}

/** The plot span's label and the chart: grid, area, line and points, with dragging. */
export function CurveChart({ state, send, latest }: Props) {
  const { span, svg, handlers } = useCurveDrag(state, send, latest);
  const nodes = state.points.map((p) => toChart(p, span, state.axis));
  return (
    <>
      <p class="dcg-span">Plot max: {Math.round(span)}s</p>
      <div class="dcg-canvas-wrap">
        <svg
          ref={svg}
          class="dcg-canvas"
          viewBox={`0 0 ${CHART_W} ${CHART_H}`}
          preserveAspectRatio="none"
          role="img"
          aria-label="Custom heat curve chart"
          {...handlers}
        >
          <defs>
            <linearGradient id="dcgFill" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stop-color="#f59e0b" stop-opacity="0.45" />
              <stop offset="100%" stop-color="#f59e0b" stop-opacity="0.02" />
            </linearGradient>
          </defs>
          {gridLines(state.axis).map((l, i) => (
            <line key={i} class="dcg-grid" x1={l.x1} y1={l.y1} x2={l.x2} y2={l.y2} />
          ))}
          {nodes.length >= 2 && <path class="dcg-area" d={areaPath(nodes)} fill="url(#dcgFill)" />}
          <path class="dcg-line" d={linePath(nodes)} />
          {nodes.map((n, i) => (
            <g key={i}>
              {state.selected === i && <circle class="dcg-node-halo" cx={n.x} cy={n.y} r={13} />}
              <circle class={nodeClass(state, i)} cx={n.x} cy={n.y} r={state.selected === i ? 7 : 6} />
            </g>
          ))}
        </svg>
      </div>
    </>
  );
}
