import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";
import { useVocabulary } from "../profiles/vocabulary";
import type { RigState } from "../rig/rigState";
import { CopyButton } from "../ui/CopyButton";
import { Dialog } from "../ui/Dialog";
import { keepSelectionOnMouseUp, selectOnFocus } from "../ui/selectOnFocus";

interface ExportRow {
  slot: number;
  detail: string;
}

/** One profile of the previewed code, as C++ shows it (details in the screen's unit). */
interface PreviewRow {
  slot: number;
  detail: string;
  selected: boolean;
  target: number;
  saved: boolean | null;
}

/** The import side, kept and decided in C++ ("share:import"). */
export interface ImportState {
  error: string | null;
  profiles: PreviewRow[] | null;
  importing: boolean;
  finished: boolean;
  canImport: boolean;
  progress: number;
  countText: string;
  subLine: string;
  summary: string;
}

interface ShareState {
  tab: "export" | "import";
  /** Slots unchecked for export (all are checked at first). */
  exportSelected: Record<number, boolean>;
  code: string;
  pasted: string;
}

const COPIED_MS = 2000;

// Kept for the whole run: the dialog shows what it showed when it was closed.
let remembered: ShareState = {
  tab: "export",
  exportSelected: {},
  code: "",
  pasted: "",
};

/** For tests: forgets what the dialog kept. */
export function resetShareDialog(state: Partial<ShareState> = {}) {
  remembered = { ...remembered, ...state, tab: "export", code: "", pasted: "" };
}

function useShareState() {
  const [state, setState] = useState<ShareState>(remembered);
  const update = (change: Partial<ShareState> | ((s: ShareState) => Partial<ShareState>)) =>
    setState((s) => {
      remembered = { ...s, ...(typeof change === "function" ? change(s) : change) };
      return remembered;
    });
  return [state, update] as const;
}

function useExportRows(open: boolean, state: Pick<RigState, "profileTemps" | "profileModes" | "profileHoldTimes" | "profileCustomCurves">) {
  const [rows, setRows] = useState<ExportRow[]>([]);
  useEffect(() => {
    if (!open) return;
    let live = true;
    void call<ExportRow[]>("share_export_rows").then((r) => live && r && setRows(r));
    return () => {
      live = false;
    };
  }, [open, state.profileTemps, state.profileModes, state.profileHoldTimes, state.profileCustomCurves]);
  return rows;
}

function ExportTab({ rows, state, update }: { rows: ExportRow[]; state: ShareState; update: ReturnType<typeof useShareState>[1] }) {
  const generate = async () => {
    const code = await call<string>("share_export", { include: rows.map((row) => state.exportSelected[row.slot] ?? true) });
    if (typeof code === "string") update({ code });
  };
  return (
    <div class="share-tab">
      <p>Select profiles to export:</p>
      <ul class="share-rows">
        {rows.map((row) => (
          <li key={row.slot}>
            <label class="share-row">
              <input
                type="checkbox"
                checked={state.exportSelected[row.slot] ?? true}
                onChange={(e) => {
                  const checked = e.currentTarget.checked;
                  update((s) => ({ exportSelected: { ...s.exportSelected, [row.slot]: checked } }));
                }}
              />
              <span class="share-slot">P{row.slot}</span>
              <span class="share-detail">{row.detail}</span>
            </label>
          </li>
        ))}
      </ul>
      <button type="button" class="btn-accent" onClick={() => void generate()}>
        Generate code
      </button>
      {state.code && (
        <div class="share-code">
          <input
            type="text"
            readOnly
            class="text-field mono"
            aria-label="Share code"
            value={state.code}
            onClick={(e) => e.currentTarget.select()}
          />
          <CopyButton text={state.code} copiedMs={COPIED_MS} />
        </div>
      )}
    </div>
  );
}

function PreviewRowView({ row, slots, importing, apply }: { row: PreviewRow; slots: number[]; importing: boolean; apply: Apply }) {
  return (
    <li class="share-preview-row">
      <label class="share-row">
        <input
          type="checkbox"
          checked={row.selected}
          disabled={importing}
          onChange={(e) => apply("share_select", { slot: row.slot, selected: e.currentTarget.checked })}
        />
        <span class="share-slot">P{row.slot}</span>
        <span class="share-detail">{row.detail}</span>
      </label>
      {row.selected && (
        <label class="share-target">
          Save to slot:
          <select
            value={row.target}
            disabled={importing}
            onChange={(e) => apply("share_set_target", { slot: row.slot, target: Number(e.currentTarget.value) })}
          >
            {slots.map((n) => (
              <option key={n} value={n}>
                P{n}
              </option>
            ))}
          </select>
        </label>
      )}
    </li>
  );
}

type Apply = (command: string, args?: Record<string, unknown>) => void;

interface ImportTabProps {
  state: ShareState;
  update: ReturnType<typeof useShareState>[1];
  imports: ImportState | null;
  apply: Apply;
  /** The rig's profile slots a profile can be saved to. */
  slots: number[];
}

function ImportTab({ state, update, imports, apply, slots }: ImportTabProps) {
  const importing = imports?.importing ?? false;
  return (
    <div class="share-tab">
      <p>Paste a profile code:</p>
      <div class="share-code">
        <input
          type="text"
          class="text-field mono"
          placeholder="Paste code here"
          aria-label="Profile code"
          value={state.pasted}
          disabled={importing}
          onInput={(e) => update({ pasted: e.currentTarget.value })}
          onFocus={selectOnFocus}
          onMouseUp={keepSelectionOnMouseUp}
        />
        <button type="button" class="btn-small" disabled={importing} onClick={() => apply("share_preview", { code: state.pasted })}>
          Preview
        </button>
      </div>
      {imports?.error && (
        <p class="share-error" role="alert">
          {imports.error}
        </p>
      )}
      {imports?.profiles && (
        <>
          <p>Profiles found:</p>
          <ul class="share-rows">
            {imports.profiles.map((row) => (
              <PreviewRowView key={row.slot} row={row} slots={slots} importing={importing} apply={apply} />
            ))}
          </ul>
          {importing && (
            <div class="share-progress" role="status">
              <span>Importing profiles</span>
              <progress max={100} value={imports.progress} />
              <span class="share-count">{imports.countText}</span>
              <span class="share-step">{imports.subLine}</span>
            </div>
          )}
          {imports.finished && !importing && (
            <p class="share-done" role="status">
              {imports.summary}
            </p>
          )}
          {!importing && !imports.finished && (
            <button type="button" class="btn-accent" disabled={!imports.canImport} onClick={() => apply("share_import")}>
              Import
            </button>
          )}
        </>
      )}
    </div>
  );
}

/** The import state C++ publishes, also as each command answers it. */
function useImportState() {
  const published = usePublished<ImportState>("share_import_state", "share:import");
  const [answered, setAnswered] = useState<ImportState | null>(null);
  useEffect(() => setAnswered(null), [published]);
  const apply: Apply = (command, args = {}) => {
    void call<ImportState>(command, args).then((next) => next && setAnswered(next));
  };
  return [answered ?? published, apply] as const;
}

interface Props {
  open: boolean;
  onClose: () => void;
  state: Pick<RigState, "profileTemps" | "profileModes" | "profileHoldTimes" | "profileCustomCurves">;
}

export function ShareDialog({ open, onClose, state: rig }: Props) {
  const [state, update] = useShareState();
  const rows = useExportRows(open, rig);
  const [imports, apply] = useImportState();
  const slots = useVocabulary()?.profiles ?? [];
  const importing = imports?.importing ?? false;
  return (
    <Dialog
      open={open}
      title="Share profiles"
      class="share-dialog"
      onClose={importing ? undefined : onClose}
      actions={
        <button type="button" class="btn-secondary" disabled={importing} onClick={onClose}>
          Close
        </button>
      }
    >
      <div class="tabs" role="tablist">
        {(["export", "import"] as const).map((tab) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={state.tab === tab}
            class={`tab${state.tab === tab ? " active" : ""}`}
            disabled={importing}
            onClick={() => update({ tab })}
          >
            {tab === "export" ? "Export" : "Import"}
          </button>
        ))}
      </div>
      {state.tab === "export" ? (
        <ExportTab rows={rows} state={state} update={update} />
      ) : (
        <ImportTab state={state} update={update} imports={imports} apply={apply} slots={slots} />
      )}
    </Dialog>
  );
}
