import { useEffect, useRef, useState } from "preact/hooks";
import { call } from "../../../host/commands";
import { host } from "../../../host/host";
import type { CurvePointF, TempAxis } from "./chartGeometry";

/** One row of the point list, as the application decided it. */
export interface CurveRow {
  label: string;
  tempText: string;
  timeText: string;
  warn: boolean;
  locked: boolean;
  canRemove: boolean;
  timeEditable: boolean;
}

/** The curve editor's state, kept by the application ("curve:editor" and every curve_editor_* answer). */
export interface CurveEditorState {
  revision: number;
  collapsed: boolean;
  disabled: boolean;
  locked: boolean;
  lockTitle: string;
  unit: string;
  points: CurvePointF[];
  rows: CurveRow[];
  selected: number | null;
  violationText: string | null;
  canAdd: boolean;
  addTitle: string | null;
  canInsert: boolean;
  canApply: boolean;
  applyTitle: string | null;
  settledSpan: number;
  settleTarget: number;
  axis: TempAxis & { maxSpan: number };
}

/**
 * Runs `run` for the newest value only: while one call is in flight, later values replace
 * each other and only the last is sent when it returns. `idle` resolves once nothing is
 * in flight or waiting.
 */
export function latestOnly<A>(run: (value: A) => Promise<unknown>) {
  let inFlight: Promise<void> | null = null;
  let waiting: { value: A } | null = null;
  const pump = (value: A): Promise<void> =>
    run(value)
      .catch(() => undefined)
      .then(() => {
        const next = waiting;
        waiting = null;
        inFlight = next ? pump(next.value) : null;
        return inFlight ?? undefined;
      });
  return {
    send(value: A) {
      if (inFlight) waiting = { value };
      else inFlight = pump(value);
    },
    async idle(): Promise<void> {
      while (inFlight) await inFlight;
    },
  };
}

export type CurveEditorCall = (name: string, args?: Record<string, unknown>) => Promise<CurveEditorState | null>;

/**
 * The editor's state as the application keeps it, started when the panel appears. Events and
 * answers both carry a revision; an older one never replaces a newer one.
 */
export function useCurveEditor(): { state: CurveEditorState | null; send: CurveEditorCall; latest: () => CurveEditorState | null } {
  const [state, setState] = useState<CurveEditorState | null>(null);
  const latest = useRef<CurveEditorState | null>(null);

  const take = (next: CurveEditorState | null) => {
    if (!next || typeof next.revision !== "number") return;
    if (latest.current && next.revision <= latest.current.revision) return;
    latest.current = next;
    setState(next);
  };
  const send = useRef<CurveEditorCall>(async (name, args = {}) => {
    const next = await call<CurveEditorState>(name, args);
    take(next);
    return latest.current;
  });

  useEffect(() => {
    const off = host().on("curve:editor", take);
    void send.current("curve_editor_start");
    return off;
  }, []);

  return { state, send: send.current, latest: () => latest.current };
}
