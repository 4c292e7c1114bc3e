import { useEffect, useRef, useState } from "preact/hooks";
import { blurOnEnter, keepSelectionOnMouseUp, selectOnFocus } from "../../../ui/selectOnFocus";
import type { CurveEditorCall, CurveEditorState } from "./curveEditorState";
import { LockIcon, RemoveIcon } from "./curveIcons";

/** What a field lets through: digits, and in °C temperatures also a point or a comma. */
export function acceptedText(text: string, decimals: boolean): string {
  return text.replace(decimals ? /[^0-9.,]/g : /[^0-9]/g, "");
}

interface FieldProps {
  label: string;
  value: string;
  decimals: boolean;
  disabled?: boolean;
  onCommit: (text: string) => void;
}

/** A text field that keeps what is typed until it loses focus, then commits it. */
function CommitField({ label, value, decimals, disabled, onCommit }: FieldProps) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <label class="dcg-field">
      <span>{label}</span>
      <input
        type="text"
        inputMode={decimals ? "decimal" : "numeric"}
        value={typed ?? value}
        disabled={disabled}
        onFocus={selectOnFocus}
        onMouseUp={keepSelectionOnMouseUp}
        onKeyDown={blurOnEnter}
        onInput={(e) => {
          const accepted = acceptedText(e.currentTarget.value, decimals);
          e.currentTarget.value = accepted;
          setTyped(accepted);
        }}
        onBlur={() => {
          if (typed !== null) onCommit(typed);
          setTyped(null);
        }}
      />
    </label>
  );
}

function LockToggle({ state, send }: { state: CurveEditorState; send: CurveEditorCall }) {
  return (
    <button
      type="button"
      class={`dcg-lock-toggle${state.locked ? " on" : ""}`}
      aria-pressed={state.locked}
      title={state.lockTitle}
      aria-label={state.lockTitle}
      onClick={() => void send("curve_editor_toggle_lock")}
    >
      <LockIcon open={!state.locked} />
    </button>
  );
}

function RowEnd({ state, send, index }: { state: CurveEditorState; send: CurveEditorCall; index: number }) {
  if (index === 0)
    return state.selected === 0 ? <span class="dcg-item-spacer" /> : <LockToggle state={state} send={send} />;
  if (state.locked)
    return (
      <span class="dcg-item-lock" title="Curve shape is locked" role="img" aria-label="Curve shape is locked">
        <LockIcon />
      </span>
    );
  return (
    <button
      type="button"
      class="dcg-item-remove"
      title="Remove point"
      aria-label="Remove point"
      disabled={!state.rows[index].canRemove}
      onClick={() => void send("curve_editor_remove_point", { index })}
    >
      <RemoveIcon />
    </button>
  );
}

function EditArea({ state, send, index }: { state: CurveEditorState; send: CurveEditorCall; index: number }) {
  const row = state.rows[index];
  const celsius = state.unit === "°C";
  return (
    <div class="dcg-edit">
      <CommitField
        label={`Temp (${state.unit})`}
        value={row.tempText}
        decimals={celsius}
        onCommit={(text) => void send("curve_editor_type_temp", { index, text })}
      />
      {index === 0 ? (
        <div class="dcg-field">
          <span>Lock shape</span>
          <LockToggle state={state} send={send} />
        </div>
      ) : (
        <CommitField
          label="Time (s)"
          value={row.timeText}
          decimals={false}
          disabled={!row.timeEditable}
          onCommit={(text) => void send("curve_editor_type_time", { index, text })}
        />
      )}
    </div>
  );
}

/** One row per point: its label, the lock or remove control, and for the selected row the edit area. */
export function CurvePointList({ state, send }: { state: CurveEditorState; send: CurveEditorCall }) {
  const list = useRef<HTMLOListElement | null>(null);
  const shownSelection = useRef(state.selected);

  useEffect(() => {
    if (state.selected === shownSelection.current) return;
    shownSelection.current = state.selected;
    if (state.selected === null) return;
    const index = state.selected;
    requestAnimationFrame(() => {
      const row = list.current?.children[index] as HTMLElement | undefined;
      row?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
    });
  }, [state.selected]);

  return (
    <ol class="dcg-list" ref={list}>
      {state.rows.map((row, i) => {
        const selected = state.selected === i;
        const classes = `dcg-item${selected ? " dcg-item-sel" : ""}${row.warn ? " dcg-item-warn" : ""}${
          row.locked ? " dcg-item-locked" : ""
        }`;
        return (
          <li key={i} class={classes}>
            <div class="dcg-item-row">
              <button
                type="button"
                class="dcg-item-main"
                aria-pressed={selected}
                onClick={() => void send("curve_editor_select", { index: i, toggle: true })}
              >
                <span class="dcg-item-num">{i + 1}</span>
                <span class="dcg-item-label">{row.label}</span>
              </button>
              <RowEnd state={state} send={send} index={i} />
            </div>
            {selected && <EditArea key={`edit-${i}`} state={state} send={send} index={i} />}
          </li>
        );
      })}
    </ol>
  );
}
