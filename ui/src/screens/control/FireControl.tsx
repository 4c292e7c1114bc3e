import { useRef } from "preact/hooks";
import type { RigState } from "../../rig/rigState";
import { emptyRing, nextRing, ringProgress } from "./countdownRing";

const RADIUS = 48;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;
type Session = Pick<RigState, "heating" | "countdown">;

interface Props {
  session: Session;
  /** Whether "+10" is offered; C++ decides. */
  canAddTime: boolean;
  /** The add-time button's text, as C++ words it. */
  addTimeLabel: string;
  onFire: () => void;
  onStop: () => void;
  onAddTime: () => void;
}

function CountdownRing({ progress }: { progress: number | null }) {
  return (
    <svg class="fire-ring" viewBox="0 0 100 100" aria-hidden="true">
      <circle class="ring-track" cx="50" cy="50" r={RADIUS} />
      {progress !== null && (
        <circle
          class="ring-bar"
          cx="50"
          cy="50"
          r={RADIUS}
          transform="rotate(-90 50 50)"
          stroke-dasharray={CIRCUMFERENCE}
          stroke-dashoffset={CIRCUMFERENCE * (1 - progress)}
        />
      )}
    </svg>
  );
}

/** The fire button in its countdown ring; while heating it splits into Stop and "+10". */
export function FireControl({ session, canAddTime, addTimeLabel, onFire, onStop, onAddTime }: Props) {
  const ring = useRef(emptyRing);
  ring.current = nextRing(ring.current, session.heating, session.countdown);
  const progress = ringProgress(ring.current, session.heating, session.countdown);
  const addable = session.heating && canAddTime;

  return (
    <div class={`fire-control${session.heating ? " heating" : ""}`}>
      <CountdownRing progress={progress} />
      {session.heating ? (
        <div class={`fire-split${addable ? " with-add" : ""}`}>
          <button type="button" class="fire-stop" onClick={onStop}>
            Stop
          </button>
          {addable && (
            <button type="button" class="fire-add" onClick={onAddTime}>
              {addTimeLabel}
            </button>
          )}
        </div>
      ) : (
        <button type="button" class="fire-btn" onClick={onFire}>
          Fire
        </button>
      )}
    </div>
  );
}
