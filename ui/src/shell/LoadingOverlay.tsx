import { useEffect, useRef, useState } from "preact/hooks";
import type { RigState } from "../rig/rigState";
import { currentSeasons } from "../seasonal/season";

/** After a connect the overlay stays at most this long unless the post-connect sync runs. */
export const LOADING_LIMIT_MS = 8000;
const PROFILE_REPORTS = 5;

type LoadingFields = Pick<
  RigState,
  "connected" | "postConnectSyncing" | "a3ReceivedCount" | "a9ReceivedCount"
>;

function hasWholeState(s: LoadingFields): boolean {
  return s.a9ReceivedCount >= 1 && s.a3ReceivedCount >= PROFILE_REPORTS;
}

/**
 * Whether the loading overlay shows: from the start of a connect, again when the rig connects
 * (until it has reported its whole state, 8 s at most), always during the post-connect sync.
 */
export function useLoadingOverlay(s: LoadingFields, connecting: boolean): boolean {
  const [shown, setShown] = useState(false);
  const last = useRef({ connecting: false, connected: false });
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const { connected } = s;
  const complete = connected && hasWholeState(s);

  useEffect(() => {
    const stopTimer = () => clearTimeout(timer.current);
    if (connecting && !last.current.connecting) setShown(true);
    if (connected && !last.current.connected) {
      setShown(true);
      stopTimer();
      timer.current = setTimeout(() => setShown(false), LOADING_LIMIT_MS);
    }
    if ((!connected && !connecting) || complete) {
      stopTimer();
      setShown(false);
    }
    last.current = { connecting, connected };
  }, [connecting, connected, complete]);

  useEffect(() => () => clearTimeout(timer.current), []);
  return shown || s.postConnectSyncing;
}

interface Content {
  title: string;
  /** Share of the bar filled, or null for a bar that runs without end. */
  progress: number | null;
  note: string | null;
}

export function loadingContent(s: LoadingFields, connecting: boolean): Content {
  if (connecting && !s.connected) return { title: "Connecting…", progress: null, note: null };
  if (s.postConnectSyncing) return { title: "Syncing", progress: null, note: "Please wait…" };
  if (s.a3ReceivedCount >= PROFILE_REPORTS && s.a9ReceivedCount === 0)
    return { title: "Waiting for device status…", progress: 1, note: "Syncing" };
  const n = Math.min(s.a3ReceivedCount, PROFILE_REPORTS);
  return { title: "Loading profiles", progress: n / PROFILE_REPORTS, note: `${n} / ${PROFILE_REPORTS}` };
}

export function LoadingOverlay({ state, connecting }: { state: LoadingFields; connecting: boolean }) {
  const content = loadingContent(state, connecting);
  const { progress, note } = content;
  const title = content.title === "Loading profiles" && currentSeasons().halloween ? "Brewing…" : content.title;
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
