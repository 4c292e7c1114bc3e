import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { host } from "../host/host";
import type { CurvePoint, RigState } from "../rig/rigState";
import { CopyButton } from "../ui/CopyButton";
import { Dialog } from "../ui/Dialog";
import { keepSelectionOnMouseUp, selectOnFocus } from "../ui/selectOnFocus";

interface ExportRow {
  slot: number;
  detail: string;
}

interface DecodedProfile {
  slot: number;
  temperature: number;
  holdTime: number;
  modeIdx: number;
  customCurve?: CurvePoint[];
  detail: string;
}

interface ShareState {
  tab: "export" | "import";
  exportSelected: boolean[];
  code: string;
  pasted: string;
  error: string | null;
  preview: DecodedProfile[] | null;
  importSelected: Record<number, boolean>;
  targets: Record<number, number>;
  importing: boolean;
  subLine: string;
  completed: number;
  finished: boolean;
}

const COPIED_MS = 2000;
const SLOTS = [1, 2, 3, 4, 5];

// Kept for the whole run: the dialog shows what it showed when it was closed.
let remembered: ShareState = {
  tab: "export",
  exportSelected: [true, true, true, true, true],
  code: "",
  pasted: "",
  error: null,
  preview: null,
  importSelected: {},
  targets: {},
  importing: false,
  subLine: "",
  completed: 0,
  finished: false,
};

/** For tests: forgets what the dialog kept. */
export function resetShareDialog(state: Partial<ShareState> = {}) {
  remembered = { ...remembered, ...state, tab: "export", code: "", pasted: "", preview: null, error: null };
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
    const code = await call<string>("share_export", { include: state.exportSelected });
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
                checked={state.exportSelected[row.slot - 1]}
                onChange={(e) => {
                  const checked = e.currentTarget.checked;
                  update((s) => ({ exportSelected: s.exportSelected.map((v, i) => (i === row.slot - 1 ? checked : v)) }));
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

function PreviewRow({ profile, state, update }: { profile: DecodedProfile; state: ShareState; update: ReturnType<typeof useShareState>[1] }) {
  const checked = state.importSelected[profile.slot] ?? false;
  return (
    <li class="share-preview-row">
      <label class="share-row">
        <input
          type="checkbox"
          checked={checked}
          disabled={state.importing}
          onChange={(e) => {
            const on = e.currentTarget.checked;
            update((s) => ({ importSelected: { ...s.importSelected, [profile.slot]: on } }));
          }}
        />
        <span class="share-slot">P{profile.slot}</span>
        <span class="share-detail">{profile.detail}</span>
      </label>
      {checked && (
        <label class="share-target">
          Save to slot:
          <select
            value={state.targets[profile.slot] ?? profile.slot}
            disabled={state.importing}
            onChange={(e) => {
              const target = Number(e.currentTarget.value);
              update((s) => ({ targets: { ...s.targets, [profile.slot]: target } }));
            }}
          >
            {SLOTS.map((n) => (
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

function ImportTab({ state, update }: { state: ShareState; update: ReturnType<typeof useShareState>[1] }) {
  const preview = async () => {
    update({ error: null, preview: null });
    const answer = await call<{ error?: string; profiles?: DecodedProfile[] }>("share_preview", { code: state.pasted });
    if (!answer) return;
    if (answer.error) {
      update({ error: answer.error });
      return;
    }
    const profiles = answer.profiles ?? [];
    update({
      preview: profiles,
      importSelected: Object.fromEntries(profiles.map((p) => [p.slot, true])),
      targets: Object.fromEntries(profiles.map((p) => [p.slot, p.slot])),
      finished: false,
      completed: 0,
      subLine: "",
    });
  };

  const runImport = async () => {
    const chosen = (state.preview ?? []).filter((p) => state.importSelected[p.slot]);
    update({ importing: true, completed: 0, subLine: "", finished: false });
    const off = host().on("profiles:import_progress", (line) => {
      if (typeof line?.text === "string") update({ subLine: line.text });
    });
    try {
      for (const profile of chosen) {
        const { detail: _detail, ...shared } = profile;
        await call<boolean>("share_import_profile", { ...shared, slot: state.targets[profile.slot] ?? profile.slot });
        update((s) => ({ completed: s.completed + 1 }));
      }
    } finally {
      off();
      update({ importing: false, finished: true, subLine: "" });
    }
  };

  const selected = (state.preview ?? []).filter((p) => state.importSelected[p.slot]).length;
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
          disabled={state.importing}
          onInput={(e) => update({ pasted: e.currentTarget.value })}
          onFocus={selectOnFocus}
          onMouseUp={keepSelectionOnMouseUp}
        />
        <button type="button" class="btn-small" disabled={state.importing} onClick={() => void preview()}>
          Preview
        </button>
      </div>
      {state.error && (
        <p class="share-error" role="alert">
          {state.error}
        </p>
      )}
      {state.preview && (
        <>
          <p>Profiles found:</p>
          <ul class="share-rows">
            {state.preview.map((p) => (
              <PreviewRow key={p.slot} profile={p} state={state} update={update} />
            ))}
          </ul>
          {state.importing && (
            <div class="share-progress" role="status">
              <span>Importing profiles</span>
              <progress max={100} value={selected ? (state.completed / selected) * 100 : 0} />
              <span class="share-count">{state.completed > 0 ? `${state.completed} / ${selected}` : ""}</span>
              <span class="share-step">{state.subLine}</span>
            </div>
          )}
          {state.finished && !state.importing && <p class="share-done">Done</p>}
          {!state.importing && !state.finished && (
            <button type="button" class="btn-accent" disabled={selected === 0} onClick={() => void runImport()}>
              Import
            </button>
          )}
        </>
      )}
    </div>
  );
}

interface Props {
  open: boolean;
  onClose: () => void;
  state: Pick<RigState, "profileTemps" | "profileModes" | "profileHoldTimes" | "profileCustomCurves">;
}

export function ShareDialog({ open, onClose, state: rig }: Props) {
  const [state, update] = useShareState();
  const rows = useExportRows(open, rig);
  return (
    <Dialog
      open={open}
      title="Share profiles"
      class="share-dialog"
      onClose={state.importing ? undefined : onClose}
      actions={
        <button type="button" class="btn-secondary" disabled={state.importing} onClick={onClose}>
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
            disabled={state.importing}
            onClick={() => update({ tab })}
          >
            {tab === "export" ? "Export" : "Import"}
          </button>
        ))}
      </div>
      {state.tab === "export" ? (
        <ExportTab rows={rows} state={state} update={update} />
      ) : (
        <ImportTab state={state} update={update} />
      )}
    </Dialog>
  );
}
