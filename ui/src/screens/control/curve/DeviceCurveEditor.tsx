import "../../../styles/curve.css";
import { useEffect, useRef } from "preact/hooks";
import { CurveChart } from "./CurveChart";
import { CurvePointList } from "./CurvePointList";
import { useCurveEditor } from "./curveEditorState";
import { ChevronIcon } from "./curveIcons";

/**
 * The custom curve editor on the control screen: a collapsible panel with the chart, the point
 * list, the rate warning and the two actions. Every rule is the application's; the panel draws
 * its state and asks it to act.
 */
export function DeviceCurveEditor() {
  const { state, send, latest } = useCurveEditor();
  const panel = useRef<HTMLElement | null>(null);
  const wasCollapsed = useRef(true);

  // After the panel opens it scrolls into view: its top when taller than the window.
  useEffect(() => {
    if (!state) return;
    const opened = wasCollapsed.current && !state.collapsed;
    wasCollapsed.current = state.collapsed;
    const element = panel.current;
    if (!opened || !element?.scrollIntoView) return;
    const tall = element.getBoundingClientRect().height > window.innerHeight;
    element.scrollIntoView({ block: tall ? "start" : "nearest", behavior: "smooth" });
  }, [state?.collapsed]);

  if (!state) return null;
  return (
    <section
      ref={panel}
      class={`device-curve-panel card${state.collapsed ? " device-curve-collapsed" : ""}`}
      aria-label="Custom curve"
    >
      <button
        type="button"
        class="device-curve-header device-curve-toggle"
        aria-expanded={!state.collapsed}
        onClick={() => void send("curve_editor_toggle_collapsed")}
      >
        <span class="device-curve-title">Custom curve</span>
        <span class="device-curve-chevron">
          <ChevronIcon />
        </span>
      </button>
      {!state.collapsed && (
        <div class="device-curve-body">
          <CurveChart state={state} send={send} latest={latest} />
          <CurvePointList state={state} send={send} />
          {state.violationText && (
            <p class="dcr-violation-msg" role="alert">
              {state.violationText}
            </p>
          )}
          <div class="device-curve-actions">
            <button
              type="button"
              class="dcr-add-btn"
              disabled={!state.canAdd}
              title={state.addTitle ?? undefined}
              onClick={() => void send("curve_editor_add_point")}
            >
              + Add point
            </button>
            <button
              type="button"
              class="dcr-apply-btn"
              disabled={!state.canApply}
              title={state.applyTitle ?? undefined}
              onClick={() => void send("curve_editor_apply")}
            >
              Apply to device
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
