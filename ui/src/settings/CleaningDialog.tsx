import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { host } from "../host/host";
import { Dialog } from "../ui/Dialog";
import { CheckIcon } from "../ui/icons";

export interface CleaningState {
  phase: "idle" | "heating" | "countdown" | "complete";
  cleaning: boolean;
  remaining: number | null;
  canStart: boolean;
  closable: boolean;
  /** "Cleaning assist heats your chamber up to 200°F for 30s." */
  intro: string;
  /** "Heating up… waiting for 200°F" */
  waitingText: string;
}

const IDLE: CleaningState = {
  phase: "idle",
  cleaning: false,
  remaining: null,
  canStart: false,
  closable: true,
  intro: "",
  waitingText: "",
};

/** The cleaning assist as C++ runs it; kept current by "cleaning:state". */
export function useCleaning(): CleaningState {
  const [state, setState] = useState<CleaningState>(IDLE);
  useEffect(() => {
    let live = true;
    const off = host().on("cleaning:state", (s) => s && setState(s));
    void call<CleaningState>("cleaning_state").then((s) => live && s && setState(s));
    return () => {
      live = false;
      off();
    };
  }, []);
  return state;
}

function Status({ state }: { state: CleaningState }) {
  if (state.phase === "heating") return <>{state.waitingText}</>;
  if (state.phase === "countdown")
    return (
      <>
        <span class="cleaning-count">{state.remaining}</span> seconds remaining
      </>
    );
  if (state.phase === "complete")
    return (
      <>
        <CheckIcon /> Cleaning complete
      </>
    );
  return null;
}

export function CleaningDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const state = useCleaning();
  const close = () => {
    void call("cleaning_close");
    onClose();
  };
  const cancel = async () => {
    await call("cleaning_cancel");
    onClose();
  };
  const actions = state.cleaning ? (
    <button type="button" class="btn-danger" onClick={() => void cancel()}>
      Cancel
    </button>
  ) : (
    <>
      <button type="button" class="btn-accent" disabled={!state.canStart} onClick={() => void call("cleaning_start")}>
        Start
      </button>
      <button type="button" class="btn-secondary" onClick={close}>
        Close
      </button>
    </>
  );
  return (
    <Dialog open={open} title="Cleaning assist" onClose={state.closable ? close : undefined} actions={actions}>
      <p>{state.intro}</p>
      <p class="cleaning-status" role="status" aria-live="polite">
        <Status state={state} />
      </p>
    </Dialog>
  );
}
