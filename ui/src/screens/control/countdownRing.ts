// The countdown ring's total: the session length it measures progress against. It starts
// from the first countdown of a session and grows when time is added.

export interface RingMemory {
  total: number;
  lastHeating: boolean;
  lastCountdown: number;
}

export const emptyRing: RingMemory = { total: 0, lastHeating: false, lastCountdown: 0 };

export function nextRing(memory: RingMemory, heating: boolean, countdown: number): RingMemory {
  const heatingChanged = heating !== memory.lastHeating;
  const countdownMoved = heating && countdown > 0 && countdown !== memory.lastCountdown;
  if (!heatingChanged && !countdownMoved) return memory;
  let total = memory.total;
  if (!heating) total = 0;
  else if (countdown > 0) total = total === 0 ? countdown : total + Math.max(0, countdown - memory.lastCountdown);
  return {
    total,
    lastHeating: heating,
    lastCountdown: heating && countdown === 0 ? memory.lastCountdown : countdown,
  };
}

/** Share of the session done, 0 to 1; null while nothing is drawn. */
export function ringProgress(memory: RingMemory, heating: boolean, countdown: number): number | null {
  if (!heating || memory.total === 0) return null;
  return Math.min(1, Math.max(0, (memory.total - countdown) / memory.total));
}
