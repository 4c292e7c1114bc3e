import type { CurvePreviewState } from "./socialView";

/** A profile's heat course as the application draws it (paths and points come ready-made). */
export function CurvePreview({ preview }: { preview: CurvePreviewState }) {
  const note = preview.note && <p class="curve-preview-note">{preview.note}</p>;
  if (preview.empty)
    return (
      <>
        <div class="curve-preview empty" style={{ height: `${preview.height}px` }}>
          {preview.empty}
        </div>
        {note}
      </>
    );
  const id = preview.gradientId!;
  return (
    <>
      <svg
        class="curve-preview"
        viewBox={preview.viewBox}
        preserveAspectRatio="none"
        style={{ height: `${preview.height}px` }}
        role="img"
        aria-label={preview.label}
      >
        <defs>
          <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stop-color="#f59e0b" stop-opacity="0.45" />
            <stop offset="100%" stop-color="#f59e0b" stop-opacity="0.02" />
          </linearGradient>
        </defs>
        {preview.grid?.map((d, i) => <path key={i} class="curve-preview-grid" d={d} />)}
        <path d={preview.area} fill={`url(#${id})`} />
        <path class="curve-preview-line" d={preview.line} fill="none" />
        {preview.circles?.map((c, i) => <circle key={i} cx={c.cx} cy={c.cy} r="4" class="curve-preview-point" />)}
      </svg>
      {note}
    </>
  );
}
