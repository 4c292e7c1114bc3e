import "../styles/update.css";
import { Dialog } from "../ui/Dialog";
import { dismissUpdate, downloadByHand, installUpdate, type UpdateState } from "./updateState";

/**
 * "Update available": the offered version, its notes and, while downloading, the progress. The
 * backdrop never closes it; Escape does, except while downloading.
 */
export function UpdateDialog({ state }: { state: UpdateState | null }) {
  const offer = state?.offer;
  if (!state || !offer) return null;
  const { downloading, percent } = state;
  const primaryText = downloading ? "Downloading…" : offer.manual ? "Download" : "Update";
  const onPrimary = () => (offer.manual ? void downloadByHand(offer) : installUpdate());
  return (
    <Dialog
      open
      title="Update available"
      class="update-dialog"
      keepBackdrop
      onClose={state.closable ? dismissUpdate : undefined}
      actions={
        <>
          <button type="button" class="btn-later" disabled={downloading} onClick={dismissUpdate}>
            Later
          </button>
          <button type="button" class="btn-primary" disabled={downloading} onClick={onPrimary}>
            {primaryText}
          </button>
        </>
      }
    >
      <p>
        Version <strong>{offer.versionName}</strong> is ready to install.
      </p>
      {offer.note && <p>{offer.note}</p>}
      {offer.changelog && (
        <div class="update-notes" tabIndex={0} aria-label="Release notes">
          {offer.changelog}
        </div>
      )}
      {downloading && (
        <div class="update-progress" aria-live="polite">
          <div class="update-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
            <div class="update-bar-fill" style={{ width: `${percent}%` }} />
          </div>
          <span class="update-progress-text">Downloading… {percent}%</span>
        </div>
      )}
    </Dialog>
  );
}
