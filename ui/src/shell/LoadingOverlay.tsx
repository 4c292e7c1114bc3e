import { usePublished } from "../host/usePublished";

/** The loading overlay as C++ decides it: whether it shows and what it says. */
export interface LoadingState {
  shown: boolean;
  title: string;
  /** Share of the bar filled, or null for a bar that runs without end. */
  progress: number | null;
  note: string | null;
}

export function useLoadingOverlay(): LoadingState | null {
  return usePublished<LoadingState>("rig_loading_state", "rig:loading");
}

export function LoadingOverlay({ state }: { state: LoadingState }) {
  const { title, progress, note } = state;
  return (
    <div class="loading-overlay" role="status" aria-busy="true" aria-label="Loading profiles">
      <div class="loading-card">
        <div class="loading-title">{title}</div>
        <div class={`loading-bar${progress === null ? " indeterminate" : ""}`}>
          <span style={progress === null ? undefined : { width: `${progress * 100}%` }} />
        </div>
        {note && <div class="loading-note">{note}</div>}
      </div>
    </div>
  );
}
