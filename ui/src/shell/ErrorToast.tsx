import { CloseIcon } from "../ui/icons";

/**
 * Shows the connect error C++ holds; C++ clears it after its time, or when dismissed here.
 */
export function ErrorToast({ error, onClear }: { error: string | null; onClear: () => void }) {
  if (!error) return null;
  return (
    <div class="toast toast-error" role="alert">
      <span class="toast-text">{error}</span>
      <button type="button" class="icon-btn" aria-label="Dismiss" onClick={onClear}>
        <CloseIcon />
      </button>
    </div>
  );
}

/** The last command run from outside, while automation reports it: one line, not clickable. */
export function AutomationNotice({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div class="remote-notice" role="status">
      {text}
    </div>
  );
}
