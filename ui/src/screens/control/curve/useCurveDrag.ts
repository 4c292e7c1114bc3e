import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import {
  type ChartPoint,
  type CurvePointF,
  hitTest,
  PLOT_RIGHT,
  pointerToChart,
  toChart,
  xToTime,
  yToTemp,
} from "./chartGeometry";
import { type CurveEditorCall, type CurveEditorState, latestOnly } from "./curveEditorState";
import {
  atRightEdge,
  chooseKind,
  type DragKind,
  frameStep,
  growAtEdge,
  settleAt,
  SETTLE_SNAP,
  shownSpan,
} from "./plotSpan";

interface Drag {
  index: number;
  last: boolean;
  offset: ChartPoint;
  down: ChartPoint;
  now: ChartPoint;
  kind: DragKind;
  grabbed: CurvePointF[];
  held: number;
  lastFrame: number | null;
}

interface DragRequest {
  index: number;
  time: number;
  temp: number;
  stretch: boolean;
  points: CurvePointF[];
}

// Where the engine has them, moves are taken as they arrive instead of at the next frame, so
// the application's answer to a move is back in time to be drawn in that frame.
const RAW_MOVES = typeof window !== "undefined" && "onpointerrawupdate" in window;

function boxOf(element: Element) {
  return element.getBoundingClientRect();
}

/**
 * Dragging, double-click insertion and the plot span's animation on the chart. The drag and
 * the live span are the page's own; every curve change is asked of the application, with at
 * most one request in flight and the newest pointer position sent next.
 */
export function useCurveDrag(state: CurveEditorState, send: CurveEditorCall, latest: () => CurveEditorState | null) {
  const [live, setLive] = useState<number | null>(null);
  const liveRef = useRef<number | null>(null);
  const drag = useRef<Drag | null>(null);
  const frame = useRef<number | null>(null);
  const settle = useRef<number | null>(null);
  const svg = useRef<SVGSVGElement | null>(null);
  const sender = useMemo(() => latestOnly<DragRequest>((r) => send("curve_editor_drag", { ...r })), [send]);

  const span = shownSpan(live, state.settledSpan);
  const setLiveSpan = (value: number | null) => {
    liveRef.current = value;
    setLive(value);
  };
  // A drag that began while the span settled keeps its own live span.
  const clearLiveUnlessDragging = () => {
    if (!drag.current) setLiveSpan(null);
  };
  const current = () => latest() ?? state;
  const growsAtEdge = (d: Drag) => d.last && (!current().locked || d.kind === "stretch");
  const targetOf = (d: Drag): ChartPoint => ({
    x: Math.min(d.now.x + d.offset.x, PLOT_RIGHT),
    y: d.now.y + d.offset.y,
  });

  const applyDrag = (d: Drag) => {
    const target = targetOf(d);
    sender.send({
      index: d.index,
      time: xToTime(target.x, liveRef.current ?? current().settledSpan),
      temp: yToTemp(target.y, current().axis),
      stretch: d.kind === "stretch",
      points: d.grabbed,
    });
  };

  const stopFrames = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  };
  const stopSettle = () => {
    if (settle.current !== null) cancelAnimationFrame(settle.current);
    settle.current = null;
  };

  const onFrame = (now: number) => {
    const d = drag.current;
    if (!d) return;
    const step = frameStep(now, d.lastFrame);
    d.lastFrame = now;
    const growing = growsAtEdge(d) && atRightEdge(targetOf(d).x);
    const before = liveRef.current ?? current().settledSpan;
    const grown = growAtEdge({ held: d.held, live: before }, step, growing, current().axis.maxSpan);
    d.held = grown.held;
    if (grown.live !== before) {
      setLiveSpan(grown.live);
      applyDrag(d);
    }
    frame.current = requestAnimationFrame(onFrame);
  };

  const animateTo = (from: number, to: number) => {
    const start = performance.now();
    const step = (now: number) => {
      const { span: value, done } = settleAt(from, to, now - start);
      if (!done) {
        setLiveSpan(value);
        settle.current = requestAnimationFrame(step);
        return;
      }
      settle.current = null;
      void send("curve_editor_settle_span", { seconds: to }).then(clearLiveUnlessDragging);
    };
    settle.current = requestAnimationFrame(step);
  };

  const settleAfter = async (d: Drag) => {
    if (!growsAtEdge(d)) {
      setLiveSpan(null);
      return;
    }
    await sender.idle();
    if (drag.current) return; // a new drag took over
    const target = current().settleTarget;
    const from = liveRef.current ?? current().settledSpan;
    if (Math.abs(from - target) <= SETTLE_SNAP) {
      await send("curve_editor_settle_span", { seconds: target });
      clearLiveUnlessDragging();
    } else {
      animateTo(from, target);
    }
  };

  const chartPoint = (e: PointerEvent | MouseEvent) => pointerToChart(e.clientX, e.clientY, boxOf(e.currentTarget as Element));

  const onPointerDown = (e: PointerEvent) => {
    const s = current();
    if (s.disabled || drag.current) return;
    const at = chartPoint(e);
    const shown = shownSpan(liveRef.current, s.settledSpan);
    const nodes = s.points.map((p) => toChart(p, shown, s.axis));
    const index = hitTest(nodes, at);
    if (index === null) return;
    e.preventDefault();
    try {
      (e.currentTarget as Element).setPointerCapture(e.pointerId);
    } catch {
      // A refused capture leaves the drag working inside the chart.
    }
    stopSettle();
    drag.current = {
      index,
      last: index > 0 && index === s.points.length - 1,
      offset: { x: nodes[index].x - at.x, y: nodes[index].y - at.y },
      down: at,
      now: at,
      kind: null,
      grabbed: s.points,
      held: 0,
      lastFrame: null,
    };
    setLiveSpan(shown);
    void send("curve_editor_select", { index, toggle: false });
    frame.current = requestAnimationFrame(onFrame);
  };

  const onPointerMove = (e: PointerEvent) => {
    if (RAW_MOVES && e.type === "pointermove") return;
    const d = drag.current;
    if (!d) return;
    d.now = chartPoint(e);
    if (current().locked && d.last && d.kind === null) {
      d.kind = chooseKind(d.now.x - d.down.x, d.now.y - d.down.y);
      if (d.kind === null) return;
    }
    applyDrag(d);
  };

  const onPointerEnd = (e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    try {
      (e.currentTarget as Element).releasePointerCapture(e.pointerId);
    } catch {
      // Already released.
    }
    drag.current = null;
    stopFrames();
    void settleAfter(d);
  };

  const onDblClick = (e: MouseEvent) => {
    const s = current();
    if (!s.canInsert) return;
    const at = chartPoint(e);
    const shown = shownSpan(liveRef.current, s.settledSpan);
    if (hitTest(s.points.map((p) => toChart(p, shown, s.axis)), at) !== null) return;
    void send("curve_editor_insert_at", { time: xToTime(at.x, shown), temp: yToTemp(at.y, s.axis) });
  };

  const onPointerMoveRef = useRef(onPointerMove);
  onPointerMoveRef.current = onPointerMove;

  // Touch scrolling stays off only while a point is being dragged.
  useEffect(() => {
    const element = svg.current;
    if (!element) return;
    const onTouchMove = (e: TouchEvent) => {
      if (drag.current) e.preventDefault();
    };
    const onRawMove = (e: Event) => onPointerMoveRef.current(e as PointerEvent);
    element.addEventListener("touchmove", onTouchMove, { passive: false });
    if (RAW_MOVES) element.addEventListener("pointerrawupdate", onRawMove);
    return () => {
      element.removeEventListener("touchmove", onTouchMove);
      element.removeEventListener("pointerrawupdate", onRawMove);
    };
  }, []);

  useEffect(
    () => () => {
      stopFrames();
      stopSettle();
    },
    [],
  );

  return {
    span,
    svg,
    handlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp: onPointerEnd,
      onPointerCancel: onPointerEnd,
      onDblClick,
    },
  };
}
