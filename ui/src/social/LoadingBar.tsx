/** A bar with a moving fill and its label, announced politely. */
export function LoadingBar({ label = "Loading…" }: { label?: string }) {
  return (
    <div class="loading-bar" role="status" aria-live="polite">
      <div class="loading-bar-track" aria-hidden="true">
        <div class="loading-bar-fill" />
      </div>
      <span>{label}</span>
    </div>
  );
}
