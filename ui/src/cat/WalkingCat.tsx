import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import plainSheet from "../seasonal/art/cat.png";
import santaSheet from "../seasonal/art/cat-santa.png";
import witchSheet from "../seasonal/art/cat-witch.png";
import { useReducedMotion } from "../seasonal/motion";
import type { Seasons } from "../seasonal/season";
import { CatMachine, type CatView, FRAME_WIDTH } from "./catMachine";

interface Props {
  /** The navigation bar the cat sits on, and the navigation marker of the current view. */
  bar: HTMLElement | null;
  view: string;
  seasons: Seasons;
}

const browserClock = {
  setTimeout: (fn: () => void, ms: number) => window.setTimeout(fn, ms),
  clearTimeout: (id: unknown) => window.clearTimeout(id as number),
};

/** The centre of the current view's navigation button, from the inner left edge of the bar. */
function targetIn(bar: HTMLElement, view: string): number {
  const button = bar.querySelector<HTMLElement>(`[data-nav="${view}"]`);
  if (!button) return bar.clientWidth / 2;
  const b = button.getBoundingClientRect();
  return b.left + b.width / 2 - bar.getBoundingClientRect().left - bar.clientLeft;
}

function sheetFor(seasons: Seasons): string {
  if (seasons.halloween) return witchSheet;
  if (seasons.christmas) return santaSheet;
  return plainSheet;
}

/** The pixel cat on the navigation bar: it sleeps over the current view's button, runs after it. */
export function WalkingCat({ bar, view, seasons }: Props) {
  const reduced = useReducedMotion();
  const machine = useRef<CatMachine | null>(null);
  const [cat, setCat] = useState<CatView | null>(null);

  useLayoutEffect(() => {
    if (!bar) return;
    const m = new CatMachine(browserClock, Math.random, setCat, targetIn(bar, view), reduced);
    machine.current = m;
    setCat(m.current);
    const resized = new ResizeObserver(() => m.resize(targetIn(bar, view)));
    resized.observe(bar);
    return () => {
      resized.disconnect();
      m.stop();
      machine.current = null;
    };
    // The machine lives as long as the bar; view and motion changes are told below.
  }, [bar]);

  useEffect(() => {
    if (bar) machine.current?.setTarget(targetIn(bar, view));
  }, [view]);

  useEffect(() => machine.current?.setReducedMotion(reduced), [reduced]);

  // Display frames only while running.
  const running = cat?.state === "run";
  useEffect(() => {
    if (!running) return;
    let last = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      machine.current?.step((now - last) / 1000);
      last = now;
      if (machine.current?.running) frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [running]);

  if (!cat) return null;
  const asleep = cat.state === "sleep";
  return (
    <div
      class="walking-cat"
      data-cat-state={cat.state}
      style={{
        transform: `translateX(${cat.x - FRAME_WIDTH / 2}px)`,
        backgroundImage: `url(${sheetFor(seasons)})`,
        backgroundPosition: `${-cat.frame * FRAME_WIDTH}px 0`,
      }}
      aria-hidden="true"
      onPointerDown={() => machine.current?.poke()}
    >
      {asleep && (
        <span class="cat-z">
          <span>z</span>
          <span>z</span>
          <span>z</span>
        </span>
      )}
    </div>
  );
}
