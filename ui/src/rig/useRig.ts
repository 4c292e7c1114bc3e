import { useEffect, useState } from "preact/hooks";
import { host } from "../host/host";
import { rigOps } from "./rigControls";
import { initialState, mergeState, type RigState } from "./rigState";

export interface RigControlsState {
  connecting: boolean;
  error: string | null;
}

/**
 * Mirrors the rig: the state record from "rig:state" partials and the connect flow's
 * {connecting, error} from "rig:controls". Both are asked for once at start so a
 * reloaded page does not wait for the next change; partials that arrive first are older than
 * that answer, so the answer simply replaces them.
 */
export function useRig(): { state: RigState; controls: RigControlsState } {
  const [state, setState] = useState<RigState>(initialState);
  const [controls, setControls] = useState<RigControlsState>({ connecting: false, error: null });

  useEffect(() => {
    const offState = host().on("rig:state", (partial) => setState((s) => mergeState(s, partial)));
    const takeControls = (c: { connecting?: unknown; error?: unknown } | null) =>
      setControls({ connecting: !!c?.connecting, error: typeof c?.error === "string" ? c.error : null });
    const offControls = host().on("rig:controls", takeControls);
    let live = true;
    void rigOps.getState().then((whole) => {
      if (live && whole) setState(mergeState(initialState, whole));
    });
    void rigOps.controlsState().then((c) => {
      if (live && c) takeControls(c);
    });
    return () => {
      live = false;
      offState();
      offControls();
    };
  }, []);

  return { state, controls };
}
