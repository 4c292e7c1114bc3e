import { useEffect, useState } from "preact/hooks";
import { CloseIcon } from "../ui/icons";

/** How long a connect error stays on screen. */
export const ERROR_TOAST_MS = 7000;

/**
 * Shows each new connect error for 7 s or until dismissed; either way the error is cleared in
 * C++ too, so it does not come back with the next state.
 */
export function ErrorToast({ error, onClear }: { error: string | null; onClear: () => void }) {
  const [shown, setShown] = useState<string | null>(null);

  useEffect(() => {
    setShown(error);
    if (!error) return;
    const timer = setTimeout(() => {
      setShown(null);
      onClear();
    }, ERROR_TOAST_MS);
    return () => clearTimeout(timer);
  }, [error]);

  if (!shown) return null;
  const dismiss = () => {
    setShown(null);
    onClear();
  };
  return (
    <div class="toast toast-error" role="alert">
      <span class="toast-text">{shown}</span>
      <button type="button" class="icon-btn" aria-label="Dismiss" onClick={dismiss}>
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
