import { LoadingBar } from "./LoadingBar";
import { social, type RigRow, type RigsTab } from "./socialView";

function RenameForm({ row, busy }: { row: RigRow; busy: boolean }) {
  const form = row.rename!;
  return (
    <form
      class="rig-rename"
      onSubmit={(e) => {
        e.preventDefault();
        void social("rig_rename_save");
      }}
    >
      <input
        class="name-field"
        aria-label={`Name for ${row.name}`}
        value={form.value}
        placeholder={form.placeholder}
        maxLength={form.maxLength}
        autoFocus
        onInput={(e) => void social("rig_rename_input", { text: (e.currentTarget as HTMLInputElement).value })}
      />
      {form.warning && <p class="social-note warn">{form.warning}</p>}
      <div class="social-row">
        <button type="submit" class="btn-social" disabled={busy}>
          Save
        </button>
        <button type="button" class="btn-small" onClick={() => void social("rig_rename_cancel")}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function RemoveBox({ row, busy }: { row: RigRow; busy: boolean }) {
  const box = row.remove!;
  return (
    <div class="delete-box" role="group" aria-label={`Remove ${row.name}`}>
      <p>{box.text}</p>
      <div class="social-row">
        <button type="button" class="btn-danger" disabled={busy} onClick={() => void social("rig_remove_confirm")}>
          {box.confirmLabel}
        </button>
        <button type="button" class="btn-small" disabled={busy} onClick={() => void social("rig_remove_cancel")}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function Rig({ row, busy }: { row: RigRow; busy: boolean }) {
  return (
    <li class="rig-row">
      {row.rename ? (
        <RenameForm row={row} busy={busy} />
      ) : (
        <>
          <p class="rig-name">
            {row.name}
            {row.tag && <span class="rig-tag">{row.tag}</span>}
          </p>
          <p class="social-note">{row.line}</p>
          <div class="social-row">
            <button
              type="button"
              class="btn-small"
              disabled={busy}
              onClick={() => void social("rig_rename_start", { id: row.id })}
            >
              Rename
            </button>
            <button
              type="button"
              class="btn-small"
              disabled={row.fixDisabled}
              title={row.fixTooltip ?? undefined}
              onClick={() => void social("rig_fix", { id: row.id })}
            >
              {row.fixLabel}
            </button>
            <button
              type="button"
              class="btn-small danger"
              disabled={busy}
              onClick={() => void social("rig_remove_open", { id: row.id })}
            >
              Remove
            </button>
          </div>
        </>
      )}
      {row.remove && <RemoveBox row={row} busy={busy} />}
    </li>
  );
}

/** The Rigs & Sync tab: the on-demand upload, then the account's claimed rigs. */
export function RigsSyncTab({ rigs, busy }: { rigs: RigsTab; busy: boolean }) {
  return (
    <>
      <section class="social-section" aria-labelledby="profile-sync">
        <h3 id="profile-sync">{rigs.sync.title}</h3>
        <p class="social-note">{rigs.sync.note}</p>
        <button
          type="button"
          class="btn-social"
          disabled={rigs.sync.disabled}
          onClick={() => void social("sync_now")}
        >
          {rigs.sync.label}
        </button>
      </section>
      <section class="social-section" aria-labelledby="profile-rigs">
        <h3 id="profile-rigs">{rigs.title}</h3>
        {rigs.loading && <LoadingBar label={rigs.loading} />}
        {rigs.empty && <p class="social-empty">{rigs.empty}</p>}
        {rigs.rows.length > 0 && (
          <ul class="rig-list">
            {rigs.rows.map((row) => (
              <Rig key={row.id} row={row} busy={busy} />
            ))}
          </ul>
        )}
        <p class="social-note">{rigs.footnote}</p>
      </section>
    </>
  );
}
